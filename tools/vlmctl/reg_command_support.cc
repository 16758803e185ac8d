#include "tools/vlmctl/reg_command_support.h"

#include <iostream>
#include <ostream>
#include <sstream>

#include "common/utf.h"
#include "common/utf16_bytes.h"

namespace Zerapet::Vlmctl::reg {

using Platform::RegistryValue;
using Platform::RegType;
namespace reg_access = Platform::reg_access;

namespace {

// ---------------------------------------------------------------------------
// Value types and how reg.exe shows data

struct TypeName {
  RegType type;
  std::string_view name;
};

constexpr TypeName kTypeNames[] = {
    {RegType::kNone, "REG_NONE"},
    {RegType::kSz, "REG_SZ"},
    {RegType::kExpandSz, "REG_EXPAND_SZ"},
    {RegType::kBinary, "REG_BINARY"},
    {RegType::kDword, "REG_DWORD"},
    {RegType::kDwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {RegType::kLink, "REG_LINK"},
    {RegType::kMultiSz, "REG_MULTI_SZ"},
    {RegType::kResourceList, "REG_RESOURCE_LIST"},
    {RegType::kFullResourceDescriptor, "REG_FULL_RESOURCE_DESCRIPTOR"},
    {RegType::kResourceRequirementsList, "REG_RESOURCE_REQUIREMENTS_LIST"},
    {RegType::kQword, "REG_QWORD"},
};

std::uint64_t LittleEndian(const std::vector<std::uint8_t>& data, std::size_t size) {
  std::uint64_t number = 0;
  for (std::size_t i = 0; i < size && i < data.size(); ++i) {
    number |= static_cast<std::uint64_t>(data[i]) << (8 * i);
  }
  return number;
}

std::string HexUpper(const std::vector<std::uint8_t>& data) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t byte : data) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
  }
  return out;
}

std::string NumberHex(std::uint64_t number) {
  std::ostringstream text;
  text << "0x" << std::hex << number;
  return text.str();
}

std::string Usage(std::string_view operation) {
  std::string upper(operation);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return "Type \"REG " + upper + " /?\" for usage.\n";
}

}  // namespace

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::u16string LowerAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

std::string_view TypeToName(RegType type) {
  for (const TypeName& entry : kTypeNames) {
    if (entry.type == type) return entry.name;
  }
  return "REG_UNKNOWN";
}

std::optional<RegType> TypeFromName(std::string_view name) {
  const std::string upper = [&] {
    std::string out(name);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }();
  if (upper == "REG_DWORD_LITTLE_ENDIAN") return RegType::kDword;
  for (const TypeName& entry : kTypeNames) {
    if (entry.name == upper) return entry.type;
  }
  return std::nullopt;
}

// The data column of reg query.
std::string DisplayData(const RegistryValue& value) {
  switch (value.type) {
    case RegType::kSz:
    case RegType::kExpandSz:
      return Utf16ToUtf8(Utf16FromLeBytes(value.data));
    case RegType::kDword:
      if (value.data.size() == 4) return NumberHex(LittleEndian(value.data, 4));
      break;
    case RegType::kDwordBigEndian:
      if (value.data.size() == 4) {
        return NumberHex((std::uint64_t{value.data[0]} << 24) |
                         (std::uint64_t{value.data[1]} << 16) |
                         (std::uint64_t{value.data[2]} << 8) | value.data[3]);
      }
      break;
    case RegType::kQword:
      if (value.data.size() == 8) return NumberHex(LittleEndian(value.data, 8));
      break;
    case RegType::kMultiSz: {
      // The strings joined with "\0"; the empty string that ends the list is
      // not shown.
      std::u16string all(value.data.size() / 2, u'\0');
      for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
      }
      while (!all.empty() && all.back() == u'\0') all.pop_back();
      std::string out;
      std::size_t start = 0;
      while (start <= all.size()) {
        std::size_t end = all.find(u'\0', start);
        if (end == std::u16string::npos) end = all.size();
        if (start != 0) out += "\\0";
        out += Utf16ToUtf8(std::u16string_view(all).substr(start, end - start));
        start = end + 1;
      }
      return out;
    }
    default:
      break;
  }
  return HexUpper(value.data);
}

std::string ValueLine(std::u16string_view name, const RegistryValue& value) {
  const std::string shown_name = name.empty() ? "(Default)" : Utf16ToUtf8(name);
  return "    " + shown_name + "    " + std::string(TypeToName(value.type)) + "    " +
         DisplayData(value) + "\n";
}

// ---------------------------------------------------------------------------
// Command line

std::optional<Switches> ParseSwitches(Arguments args, const SwitchRules& rules) {
  Switches switches;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) {
      switches.positional.push_back(arg);
      continue;
    }
    const std::string name = Lower(std::string_view(arg).substr(1));
    if (name == "reg:32" || name == "reg:64") {
      switches.view = name == "reg:32" ? reg_access::kWow64_32Key : reg_access::kWow64_64Key;
      if (!switches.flags.insert("reg").second) return std::nullopt;
    } else if (rules.with_argument.count(name) != 0) {
      if (i + 1 >= args.size() || switches.values.count(name) != 0) return std::nullopt;
      switches.values[name] = args[++i];
    } else if (rules.flags.count(name) != 0) {
      if (!switches.flags.insert(name).second) return std::nullopt;
    } else {
      // Not a switch of this operation: a host path such as /tmp/x.reg.
      // Anything else ends up as an extra argument and fails there.
      switches.positional.push_back(arg);
    }
  }
  return switches;
}

std::optional<KeyPath> ParseKeyPath(std::string_view text) {
  std::u16string path = Utf8ToUtf16(text);
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  KeyPath key;
  if (!Platform::SplitRegistryPath(path, key.root, key.subkey)) return std::nullopt;
  std::u16string display(Platform::RegistryRootName(key.root));
  if (!key.subkey.empty()) display += u"\\" + key.subkey;
  key.display = Utf16ToUtf8(display);
  return key;
}

int InvalidSyntax(Context& context, std::string_view operation) {
  context.err() << "ERROR: Invalid syntax.\n" << Usage(operation);
  return kExitFailure;
}

int InvalidKey(Context& context, std::string_view operation) {
  context.err() << "ERROR: Invalid key name.\n" << Usage(operation);
  return kExitFailure;
}

int ReportError(Context& context, Win32Error error) {
  switch (error) {
    case Win32Error::kFileNotFound:
    case Win32Error::kPathNotFound:
      context.err() << kNotFound;
      break;
    case Win32Error::kAccessDenied:
      context.err() << "ERROR: Access is denied.\n";
      break;
    default:
      context.err() << "ERROR: The registry operation failed (error "
                    << static_cast<std::uint32_t>(error) << ").\n";
      break;
  }
  return kExitFailure;
}

// Asks a Yes/No question on standard input; no answer counts as No.
bool Confirm(Context& context, const std::string& question) {
  while (true) {
    context.out() << question << " " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    const std::string word = Lower(answer.substr(0, answer.find_last_not_of(" \t\r") + 1));
    if (word == "y" || word == "yes") return true;
    if (word == "n" || word == "no") return false;
  }
}

}  // namespace Zerapet::Vlmctl::reg
