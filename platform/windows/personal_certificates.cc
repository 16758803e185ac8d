// The current user's real "MY" system store through crypt32.
#include "platform/personal_certificates.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <memory>

namespace Zerapet::Platform {
namespace {

struct StoreClose {
  void operator()(void* store) const { CertCloseStore(store, 0); }
};

}  // namespace

bool ReadPersonalCertificates(std::vector<std::vector<std::uint8_t>>& certificates) {
  certificates.clear();
  // Opened as every program opens it; Windows makes the store when the
  // user has none yet, which then holds nothing.
  const std::unique_ptr<void, StoreClose> store(
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"MY"));
  if (!store) return false;
  // Each call frees the context it is given; the last one answers null.
  for (const CERT_CONTEXT* context = CertEnumCertificatesInStore(store.get(), nullptr);
       context != nullptr; context = CertEnumCertificatesInStore(store.get(), context)) {
    certificates.emplace_back(context->pbCertEncoded,
                              context->pbCertEncoded + context->cbCertEncoded);
  }
  return true;
}

}  // namespace Zerapet::Platform
