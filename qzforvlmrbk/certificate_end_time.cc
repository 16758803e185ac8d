#include "qzforvlmrbk/certificate_end_time.h"

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>

namespace Zerapet::TokenState {
namespace {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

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

}  // namespace

std::optional<std::int64_t> CertificateNotAfter(std::span<const unsigned char> der) {
  if (der.empty() || der.size() > LONG_MAX) return std::nullopt;
  const unsigned char* cursor = der.data();
  X509Ptr certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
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

std::string FormatEndTime(const Platform::CalendarTime& time) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", time.year,
                                   time.month, time.day, time.hour, time.minute);
  if (length < 0) return {};
  return std::string(text, static_cast<std::size_t>(length) < sizeof text
                               ? static_cast<std::size_t>(length)
                               : sizeof text - 1);
}

std::optional<std::string> CertificateEndText(std::span<const unsigned char> der) {
  const auto not_after = CertificateNotAfter(der);
  if (!not_after) return std::nullopt;
  const auto local = Platform::UtcToLocalTime(*not_after);
  if (!local) return std::nullopt;
  return FormatEndTime(*local);
}

}  // namespace Zerapet::TokenState
