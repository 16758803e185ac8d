// The validity end of a token's certificate, as the library reports it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/local_time.h"

namespace Zerapet::TokenState {

// NotAfter of a DER-encoded X.509 certificate in seconds since 1970-01-01
// 00:00 UTC; nothing when the bytes do not decode as a certificate.
std::optional<std::int64_t> CertificateNotAfter(std::span<const unsigned char> der);

// "%d-%02d-%02d %02d:%02d": year, month, day, hour, minute.
std::string FormatEndTime(const Platform::CalendarTime& time);

// NotAfter converted to local time and formatted; nothing when the bytes are
// not a certificate or the moment has no local time.
std::optional<std::string> CertificateEndText(std::span<const unsigned char> der);

}  // namespace Zerapet::TokenState
