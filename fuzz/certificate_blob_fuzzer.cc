// Reads arbitrary bytes as a certificate store's "Blob" value and as a
// certificate file: nothing may crash, and a certificate found must survive
// being written as a blob and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/certificate_store.h"
#include "platform/x509_certificate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Zerapet::Platform;
  const std::span<const std::uint8_t> bytes(data, size);
  if (const auto certificate = CertificateFromSerialized(bytes)) {
    if (certificate->empty() || certificate->size() > size) std::abort();
    if (CertificateFromSerialized(SerializeCertificate(*certificate)) != *certificate) {
      std::abort();
    }
    if (const auto summary = DescribeCertificate(*certificate)) {
      if (summary->thumbprint.size() != 40) std::abort();
      CertificateDisplayName(*summary);
    }
  }
  for (const auto& certificate : DecodeCertificateFile(bytes)) {
    if (!DescribeCertificate(certificate)) std::abort();
  }
  return 0;
}
