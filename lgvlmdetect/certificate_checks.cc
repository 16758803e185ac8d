#include "lgvlmdetect/certificate_checks.h"

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

#include "platform/local_time.h"

namespace Zerapet::LgVlmDetect {
namespace {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr Decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<long>::max())) return nullptr;
  const unsigned char* next = bytes.data();
  return X509Ptr(d2i_X509(nullptr, &next, static_cast<long>(bytes.size())));
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

std::span<const std::uint8_t> EncodedIssuer(const X509* certificate) {
  const unsigned char* der = nullptr;
  std::size_t length = 0;
  if (X509_NAME_get0_der(X509_get_issuer_name(certificate), &der, &length) != 1) return {};
  return {der, length};
}

bool SameIssuerAndSerial(const X509* a, const X509* b) {
  const auto issuer_a = EncodedIssuer(a);
  const auto issuer_b = EncodedIssuer(b);
  return !issuer_a.empty() &&
         std::equal(issuer_a.begin(), issuer_a.end(), issuer_b.begin(), issuer_b.end()) &&
         ASN1_INTEGER_cmp(X509_get0_serialNumber(a), X509_get0_serialNumber(b)) == 0;
}

}  // namespace

std::string LocalExpiryDate(std::span<const std::uint8_t> certificate) {
  const X509Ptr decoded = Decode(certificate);
  if (!decoded) return {};
  std::tm utc{};
  if (ASN1_TIME_to_tm(X509_get0_notAfter(decoded.get()), &utc) != 1) return {};
  const std::int64_t seconds =
      DaysFromCivil(utc.tm_year + 1900, static_cast<unsigned>(utc.tm_mon + 1),
                    static_cast<unsigned>(utc.tm_mday)) *
          86400 +
      std::int64_t{utc.tm_hour} * 3600 + std::int64_t{utc.tm_min} * 60 + utc.tm_sec;
  const auto local = Platform::UtcToLocalTime(seconds);
  if (!local) return {};
  std::array<char, 128> text{};
  std::snprintf(text.data(), text.size(), "%4d-%02d-%02d", local->year, local->month, local->day);
  return text.data();
}

StoreLookup FindByIssuerAndSerial(std::span<const std::uint8_t> certificate,
                                  const std::vector<std::vector<std::uint8_t>>& stored) {
  const X509Ptr wanted = Decode(certificate);
  if (!wanted) return StoreLookup::kNotDecoded;
  for (const auto& bytes : stored) {
    const X509Ptr candidate = Decode(bytes);
    if (candidate && SameIssuerAndSerial(wanted.get(), candidate.get())) return StoreLookup::kFound;
  }
  return StoreLookup::kMissing;
}

}  // namespace Zerapet::LgVlmDetect
