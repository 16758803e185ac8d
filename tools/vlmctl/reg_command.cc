// vlmctl reg: the registry of the environment root, with the switches and
// the output of Windows' reg.exe (query, add, delete, import, export).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf.h"
#include "common/utf16_bytes.h"
#include "platform/registry/reg_file.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl {
namespace {

using Platform::RegistryKey;
using Platform::RegistryRoot;
using Platform::RegistryValue;
using Platform::RegType;
namespace reg_access = Platform::reg_access;

constexpr std::string_view kSuccess = "The operation completed successfully.\n";
constexpr std::string_view kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\n";
constexpr std::string_view kCancelled = "The operation was canceled by the user.\n";

// Exit statuses, as reg.exe answers them.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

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

struct Switches {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // switch (lower case, without '/') -> argument
  std::set<std::string> flags;
  std::uint32_t view = reg_access::kWow64_64Key;

  bool Has(const std::string& name) const {
    return flags.count(name) != 0 || values.count(name) != 0;
  }
  const std::string* Value(const std::string& name) const {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
  }
};

struct SwitchRules {
  std::set<std::string> with_argument;
  std::set<std::string> flags;
};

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

// A key argument: "HKLM\Software\X" (long or short root name).
struct KeyPath {
  RegistryRoot root = RegistryRoot::kLocalMachine;
  std::u16string subkey;
  std::string display;  // "HKEY_LOCAL_MACHINE\Software\X", as reg.exe prints it
};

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

std::string Usage(std::string_view operation) {
  std::string upper(operation);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return "Type \"REG " + upper + " /?\" for usage.\n";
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

// ---------------------------------------------------------------------------
// reg query

class Query {
 public:
  Query(Context& context, Platform::Registry& registry, const Switches& switches)
      : context_(context), registry_(registry), switches_(switches) {}

  int Run(const KeyPath& path) {
    if (const std::string* types = switches_.Value("t")) {
      std::string_view rest = *types;
      while (true) {
        const std::size_t comma = rest.find(',');
        const std::optional<RegType> type = TypeFromName(rest.substr(0, comma));
        if (!type) return InvalidSyntax(context_, "query");
        types_.insert(*type);
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
      }
    }
    if (const std::string* name = switches_.Value("v")) value_name_ = Utf8ToUtf16(*name);
    if (switches_.Has("ve")) value_name_ = std::u16string();
    if (const std::string* pattern = switches_.Value("f")) pattern_ = Utf8ToUtf16(*pattern);

    RegistryKey key;
    const Win32Error opened =
        registry_.OpenKey(path.root, path.subkey, reg_access::kRead | switches_.view, key);
    if (opened != Win32Error::kSuccess) return ReportError(context_, opened);

    const bool recurse = switches_.Has("s");
    if (pattern_ || (recurse && value_name_)) return Search(key, path.display);
    if (value_name_) return ShowOneValue(key, path.display);
    context_.out() << "\n";
    return ShowKey(key, path.display, recurse) ? kExitSuccess : kExitFailure;
  }

 private:
  bool TypeWanted(RegType type) const { return types_.empty() || types_.count(type) != 0; }

  // /f: wildcards '*' and '?', a substring unless /e, without regard to
  // case unless /c.
  bool Matches(std::u16string_view text) const {
    std::u16string pattern = *pattern_;
    std::u16string subject(text);
    if (!switches_.Has("c")) {
      pattern = LowerAscii(pattern);
      subject = LowerAscii(subject);
    }
    if (!switches_.Has("e")) pattern = u"*" + pattern + u"*";
    return WildcardMatch(pattern, subject);
  }

  static bool WildcardMatch(std::u16string_view pattern, std::u16string_view text) {
    std::size_t p = 0, t = 0, star = std::u16string_view::npos, resume = 0;
    while (t < text.size()) {
      if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
        ++p;
        ++t;
      } else if (p < pattern.size() && pattern[p] == u'*') {
        star = p++;
        resume = t;
      } else if (star != std::u16string_view::npos) {
        p = star + 1;
        t = ++resume;
      } else {
        return false;
      }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
  }

  bool SearchKeyNames() const { return switches_.Has("k") || !switches_.Has("d"); }
  bool SearchValueNames() const { return !switches_.Has("k") && !switches_.Has("d"); }
  bool SearchData() const { return switches_.Has("d") || !switches_.Has("k"); }

  bool ValueWanted(std::u16string_view name, const RegistryValue& value) const {
    if (!TypeWanted(value.type)) return false;
    if (value_name_ && LowerAscii(name) != LowerAscii(*value_name_)) return false;
    if (!pattern_) return true;
    return (SearchValueNames() && Matches(name)) ||
           (SearchData() && Matches(Utf8ToUtf16(DisplayData(value))));
  }

  std::vector<std::u16string> SubkeyNames(const RegistryKey& key) const {
    std::vector<std::u16string> names;
    for (std::uint32_t index = 0;; ++index) {
      std::u16string name;
      if (key.EnumKey(index, name) != Win32Error::kSuccess) break;
      names.push_back(std::move(name));
    }
    return names;
  }

  // The value lines of a key that pass the filters.
  std::string ValueLines(const RegistryKey& key, std::size_t& count) const {
    std::string lines;
    for (std::uint32_t index = 0;; ++index) {
      std::u16string name;
      RegistryValue value;
      if (key.EnumValue(index, name, &value) != Win32Error::kSuccess) break;
      if (!ValueWanted(name, value)) continue;
      lines += ValueLine(name, value);
      ++count;
    }
    return lines;
  }

  // The key's block: its path, its values and a blank line; then either its
  // subkeys' paths or, with /s, their blocks.
  bool ShowKey(const RegistryKey& key, const std::string& path, bool recurse) {
    std::size_t count = 0;
    context_.out() << path << "\n" << ValueLines(key, count) << "\n";
    for (const std::u16string& name : SubkeyNames(key)) {
      const std::string child_path = path + "\\" + Utf16ToUtf8(name);
      if (!recurse) {
        context_.out() << child_path << "\n";
        continue;
      }
      RegistryKey child;
      if (registry_.OpenKey(key, name, reg_access::kRead | switches_.view, child) !=
          Win32Error::kSuccess) {
        continue;
      }
      ShowKey(child, child_path, recurse);
    }
    return true;
  }

  // The value name as stored (names match without regard to case).
  static std::u16string StoredName(const RegistryKey& key, const std::u16string& name) {
    for (std::uint32_t index = 0;; ++index) {
      std::u16string stored;
      if (key.EnumValue(index, stored) != Win32Error::kSuccess) return name;
      if (LowerAscii(stored) == LowerAscii(name)) return stored;
    }
  }

  int ShowOneValue(const RegistryKey& key, const std::string& path) {
    RegistryValue value;
    const Win32Error result = key.GetValue(*value_name_, value);
    std::string line;
    if (result == Win32Error::kSuccess) {
      if (TypeWanted(value.type)) line = ValueLine(StoredName(key, *value_name_), value);
    } else if (value_name_->empty() && result == Win32Error::kFileNotFound) {
      // reg.exe shows a missing default value rather than failing.
      line = "    (Default)    REG_SZ    (value not set)\n";
    } else {
      return ReportError(context_, result);
    }
    if (line.empty()) return ReportError(context_, Win32Error::kFileNotFound);
    context_.out() << "\n" << path << "\n" << line << "\n";
    return kExitSuccess;
  }

  // /f, or /s with /v or /ve: only what matches, then the count.
  int Search(const RegistryKey& key, const std::string& path) {
    context_.out() << "\n";
    std::size_t count = 0;
    SearchKey(key, path, count);
    context_.out() << "End of search: " << count << " match(es) found.\n";
    return count > 0 ? kExitSuccess : kExitFailure;
  }

  void SearchKey(const RegistryKey& key, const std::string& path, std::size_t& count) {
    const std::string lines = ValueLines(key, count);
    if (!lines.empty()) context_.out() << path << "\n" << lines << "\n";
    for (const std::u16string& name : SubkeyNames(key)) {
      const std::string child_path = path + "\\" + Utf16ToUtf8(name);
      if (pattern_ && SearchKeyNames() && Matches(name)) {
        context_.out() << child_path << "\n";
        ++count;
      }
      if (!switches_.Has("s")) continue;
      RegistryKey child;
      if (registry_.OpenKey(key, name, reg_access::kRead | switches_.view, child) ==
          Win32Error::kSuccess) {
        SearchKey(child, child_path, count);
      }
    }
  }

  Context& context_;
  Platform::Registry& registry_;
  const Switches& switches_;
  std::set<RegType> types_;
  std::optional<std::u16string> value_name_;
  std::optional<std::u16string> pattern_;
};

int RunQuery(Context& context, Arguments args) {
  const auto switches =
      ParseSwitches(args, {{"v", "f", "t", "se"}, {"ve", "s", "k", "d", "c", "e"}});
  if (!switches || switches->positional.size() != 1 ||
      (switches->Has("v") && switches->Has("ve"))) {
    return InvalidSyntax(context, "query");
  }
  const std::optional<KeyPath> path = ParseKeyPath(switches->positional[0]);
  if (!path) return InvalidKey(context, "query");
  Platform::EnvironmentRoot* environment = context.Environment();
  if (environment == nullptr) return kExitFailure;
  return Query(context, environment->registry(), *switches).Run(*path);
}

// ---------------------------------------------------------------------------
// reg add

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

// ---------------------------------------------------------------------------
// reg delete

Win32Error DeleteKey(Platform::Registry& registry, const KeyPath& path, std::uint32_t view) {
  return registry.RunInTransaction([&] {
    RegistryKey key;
    Win32Error result =
        registry.OpenKey(path.root, path.subkey, reg_access::kAllAccess | view, key);
    if (result != Win32Error::kSuccess) return result;
    result = key.DeleteTree(u"");
    if (result != Win32Error::kSuccess) return result;
    key.Close();
    const std::size_t last = path.subkey.rfind(u'\\');
    const std::u16string parent_path =
        last == std::u16string::npos ? std::u16string() : path.subkey.substr(0, last);
    const std::u16string name =
        last == std::u16string::npos ? path.subkey : path.subkey.substr(last + 1);
    RegistryKey parent;
    result = registry.OpenKey(path.root, parent_path, reg_access::kAllAccess | view, parent);
    if (result != Win32Error::kSuccess) return result;
    return parent.DeleteSubKey(name, view);
  });
}

Win32Error DeleteAllValues(Platform::Registry& registry, RegistryKey& key) {
  return registry.RunInTransaction([&] {
    while (true) {
      std::u16string name;
      Win32Error result = key.EnumValue(0, name);
      if (result == Win32Error::kNoMoreItems) return Win32Error::kSuccess;
      if (result != Win32Error::kSuccess) return result;
      result = key.DeleteValue(name);
      if (result != Win32Error::kSuccess) return result;
    }
  });
}

int RunDelete(Context& context, Arguments args) {
  const auto switches = ParseSwitches(args, {{"v"}, {"ve", "va", "f"}});
  if (!switches || switches->positional.size() != 1 ||
      (switches->Has("v") + switches->Has("ve") + switches->Has("va")) > 1) {
    return InvalidSyntax(context, "delete");
  }
  const std::optional<KeyPath> path = ParseKeyPath(switches->positional[0]);
  if (!path) return InvalidKey(context, "delete");
  const bool whole_key = !switches->Has("v") && !switches->Has("ve") && !switches->Has("va");
  if (whole_key && path->subkey.empty()) return InvalidKey(context, "delete");

  Platform::EnvironmentRoot* environment = context.Environment();
  if (environment == nullptr) return kExitFailure;
  Platform::Registry& registry = environment->registry();
  RegistryKey key;
  Win32Error result =
      registry.OpenKey(path->root, path->subkey, reg_access::kAllAccess | switches->view, key);
  if (result != Win32Error::kSuccess) return ReportError(context, result);

  std::optional<std::u16string> value_name;
  std::string question;
  if (whole_key) {
    question = "Permanently delete the registry key " + path->display + " (Yes/No)?";
  } else if (switches->Has("va")) {
    question = "Delete all values under the registry key " + path->display + " (Yes/No)?";
  } else {
    value_name = switches->Has("v") ? Utf8ToUtf16(*switches->Value("v")) : std::u16string();
    RegistryValue existing;
    result = key.GetValue(*value_name, existing);
    if (result != Win32Error::kSuccess) return ReportError(context, result);
    const std::string shown = value_name->empty() ? "(Default)" : Utf16ToUtf8(*value_name);
    question = "Delete the registry value " + shown + " (Yes/No)?";
  }
  if (!switches->Has("f") && !Confirm(context, question)) {
    context.out() << kCancelled;
    return kExitSuccess;
  }

  if (whole_key) {
    key.Close();
    result = DeleteKey(registry, *path, switches->view);
  } else if (value_name) {
    result = key.DeleteValue(*value_name);
  } else {
    result = DeleteAllValues(registry, key);
  }
  if (result != Win32Error::kSuccess) return ReportError(context, result);
  context.out() << kSuccess;
  return kExitSuccess;
}

// ---------------------------------------------------------------------------
// reg import / reg export

int RunImport(Context& context, Arguments args) {
  const auto switches = ParseSwitches(args, {{}, {}});
  if (!switches || switches->positional.size() != 1) return InvalidSyntax(context, "import");
  std::ifstream file(switches->positional[0], std::ios::binary);
  if (!file) {
    context.err() << "ERROR: Error opening the file. There may be a disk or file system error.\n";
    return kExitFailure;
  }
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Platform::EnvironmentRoot* environment = context.Environment();
  if (environment == nullptr) return kExitFailure;
  Platform::RegFileError error;
  if (!Platform::ImportRegFile(environment->registry(), bytes,
                               environment->settings().ansi_code_page, switches->view, &error)) {
    context.err() << "ERROR: " << Platform::FormatRegFileError(error) << "\n";
    return kExitFailure;
  }
  context.out() << kSuccess;
  return kExitSuccess;
}

int RunExport(Context& context, Arguments args) {
  const auto switches = ParseSwitches(args, {{}, {"y"}});
  if (!switches || switches->positional.size() != 2) return InvalidSyntax(context, "export");
  const std::optional<KeyPath> path = ParseKeyPath(switches->positional[0]);
  if (!path) return InvalidKey(context, "export");
  const std::filesystem::path target = switches->positional[1];

  Platform::EnvironmentRoot* environment = context.Environment();
  if (environment == nullptr) return kExitFailure;
  std::string bytes;
  const Win32Error result = Platform::ExportRegFile(
      environment->registry(), path->root, path->subkey, Platform::RegFileFormat::kVersion5,
      environment->settings().ansi_code_page, switches->view, bytes);
  if (result != Win32Error::kSuccess) return ReportError(context, result);

  std::error_code ignored;
  if (!switches->Has("y") && std::filesystem::exists(target, ignored) &&
      !Confirm(context,
               "File " + switches->positional[1] + " already exists. Overwrite (Yes/No)?")) {
    context.out() << kCancelled;
    return kExitSuccess;
  }
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    context.err() << "ERROR: Error opening the file. There may be a disk or file system error.\n";
    return kExitFailure;
  }
  context.out() << kSuccess;
  return kExitSuccess;
}

}  // namespace

int RunRegCommand(Context& context, Arguments args) {
  if (args.empty()) {
    context.err() << "ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n";
    return kExitFailure;
  }
  const std::string operation = Lower(args[0]);
  const Arguments rest = args.subspan(1);
  if (operation == "query") return RunQuery(context, rest);
  if (operation == "add") return RunAdd(context, rest);
  if (operation == "delete") return RunDelete(context, rest);
  if (operation == "import") return RunImport(context, rest);
  if (operation == "export") return RunExport(context, rest);
  context.err() << "ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n";
  return kExitFailure;
}

}  // namespace Zerapet::Vlmctl
