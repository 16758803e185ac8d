#include "platform/certificate_fields.h"

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <climits>
#include <ctime>
#include <memory>

namespace Zerapet::Platform {
namespace {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

struct OpenSslFree {
  void operator()(unsigned char* bytes) const { OPENSSL_free(bytes); }
};

X509Ptr Decode(std::span<const std::uint8_t> der) {
  if (der.empty() || der.size() > LONG_MAX) return nullptr;
  const unsigned char* cursor = der.data();
  return X509Ptr(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar
// (month 1-12).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// The content octets of an INTEGER: its DER encoding less the tag and the
// length bytes.
std::optional<std::vector<std::uint8_t>> SerialContent(const ASN1_INTEGER* serial) {
  unsigned char* encoded = nullptr;
  const int length = i2d_ASN1_INTEGER(serial, &encoded);
  if (length <= 0) return std::nullopt;
  const std::unique_ptr<unsigned char, OpenSslFree> owned(encoded);
  const std::span<const std::uint8_t> der(encoded, static_cast<std::size_t>(length));
  if (der.size() < 2) return std::nullopt;
  std::size_t header = 2;
  if ((der[1] & 0x80) != 0) header += static_cast<std::size_t>(der[1] & 0x7F);
  if (header >= der.size()) return std::nullopt;
  return std::vector<std::uint8_t>(der.begin() + static_cast<std::ptrdiff_t>(header), der.end());
}

}  // namespace

std::optional<std::int64_t> CertificateNotAfter(std::span<const std::uint8_t> der) {
  const X509Ptr certificate = Decode(der);
  if (!certificate) return std::nullopt;
  const ASN1_TIME* not_after = X509_get0_notAfter(certificate.get());
  std::tm utc{};
  if (not_after == nullptr || ASN1_TIME_to_tm(not_after, &utc) != 1) return std::nullopt;
  const std::int64_t days =
      DaysFromCivil(std::int64_t{utc.tm_year} + 1900, static_cast<unsigned>(utc.tm_mon + 1),
                    static_cast<unsigned>(utc.tm_mday));
  return days * 86400 + std::int64_t{utc.tm_hour} * 3600 + std::int64_t{utc.tm_min} * 60 +
         utc.tm_sec;
}

std::optional<CertificateIssuerSerial> CertificateIdentity(std::span<const std::uint8_t> der) {
  const X509Ptr certificate = Decode(der);
  if (!certificate) return std::nullopt;
  const unsigned char* issuer = nullptr;
  std::size_t issuer_length = 0;
  if (X509_NAME_get0_der(X509_get_issuer_name(certificate.get()), &issuer, &issuer_length) != 1) {
    return std::nullopt;
  }
  // The serial's content octets as encoded (two's complement), the form
  // crypt32 keeps (least significant first) in CERT_INFO.SerialNumber.
  const auto serial = SerialContent(X509_get0_serialNumber(certificate.get()));
  if (!serial) return std::nullopt;
  CertificateIssuerSerial identity;
  identity.issuer.assign(issuer, issuer + issuer_length);
  identity.serial = *serial;
  return identity;
}

}  // namespace Zerapet::Platform
