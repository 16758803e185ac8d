/*
 * Turns the end of a DER certificate's validity into display text: the platform library decodes
 * the moment, converts it to local time, and FormatEndTime writes it out.
 */
#include "qzforvlmrbk/certificate_end_time.h"

#include <cstdio>

#include "platform/certificate_fields.h"

namespace Zerapet::TokenState {

std::optional<std::int64_t> CertificateNotAfter(std::span<const unsigned char> der) {
  return Platform::CertificateNotAfter(der);
}

std::string FormatEndTime(const Platform::CalendarTime& time) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", time.year,
                                   time.month, time.day, time.hour, time.minute);
  // snprintf returns the length the full text would have, so a result of 64 or more is cut to the
  // 63 characters stored.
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
