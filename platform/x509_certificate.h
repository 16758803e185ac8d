// What the certificate stores and their users read from an encoded X.509
// certificate (DER, through OpenSSL): names, validity and thumbprint.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Zerapet::Platform {

struct CertificateSummary {
  std::string subject;  // "C=CN, O=CFCA Root CA": attribute=value in encoded order, UTF-8
  std::string issuer;
  // The values of the subject's attributes joined by ", " (CertNameToStr's
  // simple form), which the system's subject-text search looks through.
  std::string subject_values;
  // The first subject attribute of each kind; empty when there is none.
  std::string organization;  // OID 2.5.4.10
  std::string common_name;   // OID 2.5.4.3
  std::string not_before;    // "YYYY-MM-DD hh:mm:ss", UTC
  std::string not_after;
  std::string thumbprint;  // SHA-1 of the encoding, upper-case hexadecimal
};

// Nothing when the bytes are not one DER X.509 certificate.
std::optional<CertificateSummary> DescribeCertificate(std::span<const std::uint8_t> encoded);

// The DER certificates of `text`: PEM blocks "CERTIFICATE" in order, or the
// bytes themselves when they are one DER certificate. Empty when neither.
std::vector<std::vector<std::uint8_t>> DecodeCertificateFile(std::span<const std::uint8_t> text);

// The name the system shows for a certificate (its common name, else its
// organization, else the whole subject).
std::string CertificateDisplayName(const CertificateSummary& summary);

}  // namespace Zerapet::Platform
