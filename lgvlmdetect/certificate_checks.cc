#include "lgvlmdetect/certificate_checks.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/certificate_fields.h"
#include "platform/local_time.h"

namespace Zerapet::LgVlmDetect {

std::string LocalExpiryDate(std::span<const std::uint8_t> certificate) {
  const auto not_after = Platform::CertificateNotAfter(certificate);
  if (!not_after) return {};
  const auto local = Platform::UtcToLocalTime(*not_after);
  if (!local) return {};
  std::array<char, 128> text{};
  std::snprintf(text.data(), text.size(), "%4d-%02d-%02d", local->year, local->month, local->day);
  return text.data();
}

StoreLookup FindByIssuerAndSerial(std::span<const std::uint8_t> certificate,
                                  const std::vector<std::vector<std::uint8_t>>& stored) {
  const auto wanted = Platform::CertificateIdentity(certificate);
  if (!wanted) return StoreLookup::kNotDecoded;
  if (wanted->issuer.empty()) return StoreLookup::kMissing;
  const bool found = std::any_of(stored.begin(), stored.end(), [&wanted](const auto& bytes) {
    const auto candidate = Platform::CertificateIdentity(bytes);
    return candidate && *candidate == *wanted;
  });
  return found ? StoreLookup::kFound : StoreLookup::kMissing;
}

}  // namespace Zerapet::LgVlmDetect
