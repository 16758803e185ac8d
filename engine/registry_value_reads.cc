#include "engine/registry_value_reads.h"

#include <array>

namespace Zerapet::Assistant {
namespace {

using Platform::RegType;

ValueRead ReadOutcome(Win32Error error) {
  switch (error) {
    case Win32Error::kSuccess:
      return ValueRead::kPresent;
    case Win32Error::kFileNotFound:
    case Win32Error::kPathNotFound:
      return ValueRead::kMissing;
    default:
      return ValueRead::kFailed;
  }
}

}  // namespace

ValueRead ReadDwordValue(const Platform::RegistryKey& key, std::u16string_view name, RegType& type,
                         std::uint32_t& value) {
  std::array<std::uint8_t, 4> buffer{};
  std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
  const ValueRead outcome = ReadOutcome(key.QueryValue(name, &type, buffer.data(), &size));
  if (outcome == ValueRead::kPresent) {
    value = static_cast<std::uint32_t>(buffer[0]) | static_cast<std::uint32_t>(buffer[1]) << 8 |
            static_cast<std::uint32_t>(buffer[2]) << 16 |
            static_cast<std::uint32_t>(buffer[3]) << 24;
  }
  return outcome;
}

ValueRead ReadStringValue(const Platform::RegistryKey& key, std::u16string_view name,
                          std::size_t max_chars, std::u16string& text) {
  RegType type = RegType::kNone;
  std::vector<std::uint8_t> data;
  const ValueRead outcome = ReadBytesValue(key, name, max_chars * 2, type, data);
  if (outcome != ValueRead::kPresent) return outcome;
  if (type != RegType::kSz && type != RegType::kExpandSz) return ValueRead::kFailed;

  text.clear();
  bool terminated = false;
  for (std::size_t offset = 0; offset + 1 < data.size(); offset += 2) {
    const auto unit = static_cast<char16_t>(data[offset] | data[offset + 1] << 8);
    if (unit == u'\0') {
      terminated = true;
      break;
    }
    text.push_back(unit);
  }
  // Data stored without a terminator needs room for one in the buffer.
  if (!terminated && text.size() + 1 > max_chars) return ValueRead::kFailed;
  return ValueRead::kPresent;
}

ValueRead ReadBytesValue(const Platform::RegistryKey& key, std::u16string_view name,
                         std::size_t max_bytes, RegType& type, std::vector<std::uint8_t>& data) {
  data.assign(max_bytes, 0);
  auto size = static_cast<std::uint32_t>(max_bytes);
  // A null buffer would ask for the size only; a zero-sized read still needs
  // a buffer to fail with ERROR_MORE_DATA when the value holds data.
  std::uint8_t empty_buffer = 0;
  std::uint8_t* buffer = data.empty() ? &empty_buffer : data.data();
  const ValueRead outcome = ReadOutcome(key.QueryValue(name, &type, buffer, &size));
  data.resize(outcome == ValueRead::kPresent ? size : 0);
  return outcome;
}

}  // namespace Zerapet::Assistant
