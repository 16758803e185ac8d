// X.509 certificates through crypt32: CertCreateCertificateContext decodes
// the DER bytes (X.509 and PKCS #7 encodings, as the key libraries ask).
#include "platform/certificate_fields.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <algorithm>
#include <limits>
#include <memory>

namespace Zerapet::Platform {
namespace {

struct ContextFree {
  void operator()(const CERT_CONTEXT* context) const { CertFreeCertificateContext(context); }
};
using ContextPtr = std::unique_ptr<const CERT_CONTEXT, ContextFree>;

ContextPtr Decode(std::span<const std::uint8_t> der) {
  if (der.empty() || der.size() > std::numeric_limits<DWORD>::max()) return nullptr;
  return ContextPtr(CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                 der.data(), static_cast<DWORD>(der.size())));
}

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000;
constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000;

}  // namespace

std::optional<std::int64_t> CertificateNotAfter(std::span<const std::uint8_t> der) {
  const ContextPtr certificate = Decode(der);
  if (!certificate) return std::nullopt;
  const FILETIME& not_after = certificate->pCertInfo->NotAfter;
  const auto units = static_cast<std::int64_t>(
      static_cast<std::uint64_t>(not_after.dwHighDateTime) << 32 | not_after.dwLowDateTime);
  // Floor division: a moment before 1970 still gives its second.
  const std::int64_t since_epoch = units - kUnixEpochInFileTime;
  std::int64_t seconds = since_epoch / kFileTimeUnitsPerSecond;
  if (since_epoch % kFileTimeUnitsPerSecond < 0) --seconds;
  return seconds;
}

std::optional<CertificateIssuerSerial> CertificateIdentity(std::span<const std::uint8_t> der) {
  const ContextPtr certificate = Decode(der);
  if (!certificate) return std::nullopt;
  const CERT_INFO& info = *certificate->pCertInfo;
  CertificateIssuerSerial identity;
  identity.issuer.assign(info.Issuer.pbData, info.Issuer.pbData + info.Issuer.cbData);
  // crypt32 keeps the serial's content octets least significant first.
  identity.serial.assign(info.SerialNumber.pbData,
                         info.SerialNumber.pbData + info.SerialNumber.cbData);
  std::reverse(identity.serial.begin(), identity.serial.end());
  return identity;
}

}  // namespace Zerapet::Platform
