/*
 * Converts key IDs between bytes and hyphenated text, compares such texts, and derives a device's
 * mutex name from its path. The name reuses the same hex format on a SHA-1 digest.
 */
#include "lgvlmdetect/key_id.h"

#include <algorithm>
#include <vector>

#include "lgvlmdetect/key_result.h"
#include "platform/message_digest.h"

namespace Zerapet::LgVlmDetect {
namespace {

// Two digits per byte and 15 hyphens: 16 * 3 - 1 = 47.
constexpr std::size_t kKeyIdTextLength = kKeyIdLength * 3 - 1;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::uint8_t HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return 0;
}

}  // namespace

std::string HyphenatedHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text.push_back('-');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

int ParseKeyIdText(std::string_view text, KeyId& id) {
  if (text.size() != kKeyIdTextLength) return kKeyMalformedId;
  for (std::size_t i = 0; i < kKeyIdLength; ++i) {
    // Byte 2 comes from characters 6 and 7; character 8 is its separator.
    const auto high = HexDigitValue(text[3 * i]);
    const auto low = HexDigitValue(text[3 * i + 1]);
    id[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return kKeyOk;
}

bool SameKeyId(std::string_view a, std::string_view b) {
  // Given both ends, std::equal also compares the lengths, so a prefix does not match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string DeviceMutexName(std::string_view device_path) {
  std::vector<std::uint8_t> text;
  text.reserve(device_path.size() + 1);
  for (char c : device_path) text.push_back(static_cast<std::uint8_t>(AsciiLower(c)));
  // The terminator is part of the digest input. Without it the name would differ from the one
  // other processes use, and the lock would exclude nobody.
  text.push_back(0);
  const std::vector<std::uint8_t> digest = Platform::Sha1Digest(text);
  if (digest.empty()) return {};
  return HyphenatedHex(digest);
}

}  // namespace Zerapet::LgVlmDetect
