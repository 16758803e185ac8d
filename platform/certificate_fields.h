// What the key libraries read from a DER-encoded X.509 certificate. On Linux
// through OpenSSL (certificate_fields.cc), on Windows through crypt32's
// CertCreateCertificateContext (windows/certificate_fields.cc).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Zerapet::Platform {

// NotAfter in seconds since 1970-01-01 00:00 UTC; nothing when the bytes do
// not decode as a certificate.
std::optional<std::int64_t> CertificateNotAfter(std::span<const std::uint8_t> der);

// The issuer and serial number that identify a certificate, as encoded in
// it: the issuer's DER name, byte for byte, and the content octets of the
// serial number's INTEGER, most significant first.
struct CertificateIssuerSerial {
  std::vector<std::uint8_t> issuer;
  std::vector<std::uint8_t> serial;
  bool operator==(const CertificateIssuerSerial&) const = default;
};

// Nothing when the bytes do not decode as a certificate.
std::optional<CertificateIssuerSerial> CertificateIdentity(std::span<const std::uint8_t> der);

}  // namespace Zerapet::Platform
