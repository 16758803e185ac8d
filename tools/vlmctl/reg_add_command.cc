// vlmctl reg add: creates keys and sets values from reg.exe's /t and /d.
#include <algorithm>
#include <cstdint>
#include <ostream>

#include "common/utf.h"
#include "common/utf16_bytes.h"
#include "tools/vlmctl/reg_command_support.h"

namespace Zerapet::Vlmctl::reg {

using Platform::RegistryKey;
using Platform::RegistryValue;
using Platform::RegType;
namespace reg_access = Platform::reg_access;

namespace {

std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t limit) {
  if (text.empty()) return std::nullopt;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t number = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    const auto b = static_cast<std::uint64_t>(base);
    const auto d = static_cast<std::uint64_t>(digit);
    if (number > (limit - d) / b) return std::nullopt;
    number = number * b + d;
  }
  return number;
}

// The bytes to store for /t TYPE /d DATA, or an error message.
std::optional<std::vector<std::uint8_t>> AddData(RegType type, const std::string& data,
                                                 const std::string* separator, std::string& error) {
  switch (type) {
    case RegType::kSz:
    case RegType::kExpandSz:
    case RegType::kNone:
      return Utf16LeBytes(Utf8ToUtf16(data));
    case RegType::kDword:
    case RegType::kDwordBigEndian:
    case RegType::kQword: {
      const bool qword = type == RegType::kQword;
      const std::optional<std::uint64_t> number =
          data.empty() ? std::optional<std::uint64_t>(0)
                       : ParseNumber(data, qword ? UINT64_MAX : UINT32_MAX);
      if (!number) {
        error = "ERROR: Invalid syntax. Specify valid numeric value for '/d'.\n";
        return std::nullopt;
      }
      std::vector<std::uint8_t> bytes;
      const int size = qword ? 8 : 4;
      for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>((*number >> (8 * i)) & 0xFFu));
      }
      if (type == RegType::kDwordBigEndian) std::reverse(bytes.begin(), bytes.end());
      return bytes;
    }
    case RegType::kMultiSz: {
      const std::string sep = separator != nullptr ? *separator : std::string("\\0");
      std::u16string joined;
      std::string_view rest = data;
      while (!rest.empty()) {
        const std::size_t at = rest.find(sep);
        const std::string_view item = rest.substr(0, at);
        if (item.empty()) {
          error = "ERROR: Invalid syntax.\n";
          return std::nullopt;
        }
        joined += Utf8ToUtf16(item);
        joined.push_back(u'\0');
        if (at == std::string_view::npos) break;
        rest = rest.substr(at + sep.size());
      }
      joined.push_back(u'\0');
      return Utf16LeBytes(joined, false);
    }
    default: {
      // REG_BINARY and every other type: hexadecimal digits.
      if (data.size() % 2 != 0 ||
          data.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        error = "ERROR: Invalid syntax. Specify valid hexadecimal value for '/d'.\n";
        return std::nullopt;
      }
      std::vector<std::uint8_t> bytes;
      for (std::size_t i = 0; i < data.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(data.substr(i, 2), nullptr, 16)));
      }
      return bytes;
    }
  }
}

}  // namespace

int RunAdd(Context& context, Arguments args) {
  const auto switches = ParseSwitches(args, {{"v", "t", "s", "d"}, {"ve", "f"}});
  if (!switches || switches->positional.size() != 1 ||
      (switches->Has("v") && switches->Has("ve"))) {
    return InvalidSyntax(context, "add");
  }
  const std::optional<KeyPath> path = ParseKeyPath(switches->positional[0]);
  if (!path) return InvalidKey(context, "add");
  RegType type = RegType::kSz;
  if (const std::string* name = switches->Value("t")) {
    const std::optional<RegType> parsed = TypeFromName(*name);
    if (!parsed) return InvalidSyntax(context, "add");
    type = *parsed;
  }
  const std::string* separator = switches->Value("s");
  if (separator != nullptr && (type != RegType::kMultiSz || separator->size() != 1)) {
    return InvalidSyntax(context, "add");
  }
  const std::string* data_text = switches->Value("d");
  std::string error;
  const auto data =
      AddData(type, data_text != nullptr ? *data_text : std::string(), separator, error);
  if (!data) {
    context.err() << error;
    return kExitFailure;
  }

  Platform::EnvironmentRoot* environment = context.Environment();
  if (environment == nullptr) return kExitFailure;
  Platform::Registry& registry = environment->registry();
  RegistryKey key;
  Win32Error result =
      registry.CreateKey(path->root, path->subkey, reg_access::kAllAccess | switches->view, key);
  if (result != Win32Error::kSuccess) return ReportError(context, result);

  const bool has_value = switches->Has("v") || switches->Has("ve");
  if (has_value) {
    const std::u16string name =
        switches->Has("v") ? Utf8ToUtf16(*switches->Value("v")) : std::u16string();
    RegistryValue existing;
    if (!switches->Has("f") && key.GetValue(name, existing) == Win32Error::kSuccess) {
      const std::string shown = name.empty() ? "(Default)" : Utf16ToUtf8(name);
      if (!Confirm(context, "Value " + shown + " exists, overwrite(Yes/No)?")) {
        context.out() << kCancelled;
        return kExitSuccess;
      }
    }
    result = key.SetValue(name, type, *data);
    if (result != Win32Error::kSuccess) return ReportError(context, result);
  }
  context.out() << kSuccess;
  return kExitSuccess;
}

}  // namespace Zerapet::Vlmctl::reg
