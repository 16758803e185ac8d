/*
 * Keeps WMI class instances as JSON text on disk and turns them into typed properties and back. A
 * reader goes through OpenNamespace, which walks the repository folder one name part at a time,
 * and passes the folder it gets to ReadInstances, which finds the class file and has
 * ParseClassFile check each value against its CIM type. WriteInstances takes the way back through
 * FormatClassFile. ToVariant then converts a stored property into the form a client receives.
 * Names are checked before they touch the file system, and nothing is cached between calls, so an
 * edited file shows at the next read.
 */
#include "platform/wmi/wmi_repository.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>

#include "common/utf.h"
#include "platform/case_fold.h"
#include "platform/file_io.h"
#include "platform/fs_redirection.h"

namespace Zerapet::Platform::wmi {
namespace {

using Json = nlohmann::ordered_json;

// Appended straight to the value of SystemRoot, hence the leading backslash: C:\Windows becomes
// C:\Windows\System32\wbem\Repository.
constexpr std::u16string_view kRepositoryPath = u"\\System32\\wbem\\Repository";
constexpr std::string_view kClassFileExtension = ".json";

struct CimTypeNameEntry {
  CimType type;
  std::string_view name;
};

// Searched in both directions, by CimTypeName and CimTypeFromName. A CIM type without a row here
// would be written with an empty type name, which ReadProperty then refuses, so a new enumerator
// needs its row. Names compare exactly: "UInt32" is unknown.
constexpr CimTypeNameEntry kCimTypeNames[] = {
    {CimType::kSint8, "sint8"},       {CimType::kUint8, "uint8"},     {CimType::kSint16, "sint16"},
    {CimType::kUint16, "uint16"},     {CimType::kSint32, "sint32"},   {CimType::kUint32, "uint32"},
    {CimType::kSint64, "sint64"},     {CimType::kUint64, "uint64"},   {CimType::kReal32, "real32"},
    {CimType::kReal64, "real64"},     {CimType::kBoolean, "boolean"}, {CimType::kString, "string"},
    {CimType::kDatetime, "datetime"},
};

// ASCII only, whatever the locale. Dots, slashes, colons and blanks fail, which keeps a name from
// acting as a path.
bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_';
}

// An empty name fails too; IsValidNamespaceName relies on that to refuse doubled, leading and
// trailing backslashes.
bool IsPlainName(std::u16string_view name) {
  if (name.empty()) return false;
  for (const char16_t c : name) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

// The range of the signed integer types; unsigned types take [0, max].
bool SignedRange(CimType type, std::int64_t& low, std::int64_t& high) {
  switch (type) {
    case CimType::kSint8:
      low = -128;
      high = 127;
      return true;
    case CimType::kSint16:
      low = -32768;
      high = 32767;
      return true;
    case CimType::kSint32:
      low = std::numeric_limits<std::int32_t>::min();
      high = std::numeric_limits<std::int32_t>::max();
      return true;
    case CimType::kSint64:
      low = std::numeric_limits<std::int64_t>::min();
      high = std::numeric_limits<std::int64_t>::max();
      return true;
    default:
      return false;
  }
}

// Like SignedRange, answers false for a type of another kind and leaves the output untouched, so
// ReadValue can try one after the other and fall through to the types that are not integers.
bool UnsignedMax(CimType type, std::uint64_t& high) {
  switch (type) {
    case CimType::kUint8:
      high = 0xFF;
      return true;
    case CimType::kUint16:
      high = 0xFFFF;
      return true;
    case CimType::kUint32:
      high = 0xFFFFFFFF;
      return true;
    case CimType::kUint64:
      high = std::numeric_limits<std::uint64_t>::max();
      return true;
    default:
      return false;
  }
}

// The stored value of a property of `type`; false when it does not fit.
bool ReadValue(const Json& json, CimType type, CimValue& out) {
  // Null fits every type, so this comes before the type is looked at; the declared type stays in
  // the property beside the empty value.
  if (json.is_null()) {
    out = std::monostate{};
    return true;
  }
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::uint64_t unsigned_high = 0;
  if (SignedRange(type, low, high)) {
    // The parser holds non-negative integers as unsigned and negative ones as signed. The unsigned
    // form is compared before any conversion: 9223372036854775808 read as int64 would wrap to a
    // negative number and pass the range check of a sint64. For a sint8, 200 is above 127 and is
    // refused here, while -5 takes the signed path below.
    if (json.is_number_unsigned()) {
      const auto value = json.get<std::uint64_t>();
      if (value > static_cast<std::uint64_t>(high)) return false;
      out = static_cast<std::int64_t>(value);
      return true;
    }
    // A number with a fraction or exponent, even 1.0, is held as floating point and does not count
    // as an integer.
    if (!json.is_number_integer()) return false;
    const auto value = json.get<std::int64_t>();
    if (value < low || value > high) return false;
    out = value;
    return true;
  }
  if (UnsignedMax(type, unsigned_high)) {
    if (!json.is_number_unsigned()) return false;  // negative or not an integer
    const auto value = json.get<std::uint64_t>();
    if (value > unsigned_high) return false;
    out = value;
    return true;
  }
  switch (type) {
    case CimType::kReal32:
    case CimType::kReal64:
      // Whole numbers are accepted as well: 3 is stored as 3.0. Both real types are held as
      // double, with no narrowing for real32.
      if (!json.is_number()) return false;
      out = json.get<double>();
      return true;
    case CimType::kBoolean:
      if (!json.is_boolean()) return false;
      out = json.get<bool>();
      return true;
    // The text of a datetime is taken as it stands; its format is not checked.
    default:  // string, datetime
      if (!json.is_string()) return false;
      out = Utf8ToUtf16(json.get_ref<const std::string&>());
      return true;
  }
}

// Fills `out` from one member of an instance object. The type is settled first, from the short
// form or from "type", because ReadValue needs it to judge the value. Each failure sets `error`;
// `out` may then be half filled and is to be dropped.
bool ReadProperty(const std::string& name, const Json& json, Property& out, std::string& error) {
  out.name = Utf8ToUtf16(name);
  if (!IsPlainName(out.name)) {
    error = "property name \"" + name + "\" is not a WMI name";
    return false;
  }
  // Short forms: a text, a truth value or null.
  if (json.is_string() || json.is_null()) {
    out.type = CimType::kString;
    return ReadValue(json, out.type, out.value);
  }
  if (json.is_boolean()) {
    out.type = CimType::kBoolean;
    return ReadValue(json, out.type, out.value);
  }
  // The order of the tests matters: the const operator[] of the JSON library must not be used with
  // a key that is absent.
  if (!json.is_object() || !json.contains("type") || !json["type"].is_string()) {
    error = "property \"" + name + "\" needs {\"type\": ..., \"value\": ...}";
    return false;
  }
  const auto& type_name = json["type"].get_ref<const std::string&>();
  if (!CimTypeFromName(type_name, out.type)) {
    error = "property \"" + name + "\" has the unknown type \"" + type_name + "\"";
    return false;
  }
  // A missing "value" counts as null, so {"type": "uint32"} is a null uint32. Other members of the
  // object are ignored.
  const auto value = json.find("value");
  if (!ReadValue(value == json.end() ? Json() : *value, out.type, out.value)) {
    error = "property \"" + name + "\": the value is not a " + type_name;
    return false;
  }
  return true;
}

// The inverse of ReadValue. Integers stay integers and are written without loss over the full 64
// bits. The JSON library writes a NaN or an infinity as null, so such a real comes back as a null
// property.
Json WriteValue(const CimValue& value) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          return Utf16ToUtf8(v);
        } else {
          return v;
        }
      },
      value);
}

// The entry of `folder` named `name` without regard to case.
std::optional<std::filesystem::path> FindEntry(const std::filesystem::path& folder,
                                               std::u16string_view name) {
  // The folder is listed and compared name by name, so the result is the same on a file system
  // that tells case apart. With several matches the first one listed wins. A folder that cannot be
  // listed looks like one without the entry, since the error code only ends the loop.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (EqualsIgnoringCase(Utf8ToUtf16(it->path().filename().string()), name)) return it->path();
  }
  return std::nullopt;
}

std::u16string ClassFileName(std::u16string_view class_name) {
  return std::u16string(class_name) + Utf8ToUtf16(kClassFileExtension);
}

// Strips spaces and tabs at both ends, not line breaks. The result is a view into the caller's
// text and lives no longer than that text.
std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

// The next word of `text` (up to a blank); the rest is left in `text`.
std::u16string_view NextWord(std::u16string_view& text) {
  // Also drops blanks at the end of the text. When nothing is left, the word is empty, which
  // matches no keyword and is no valid class name, so a query that is too short fails without a
  // check of its own.
  text = TrimBlanks(text);
  std::size_t end = 0;
  while (end < text.size() && text[end] != u' ' && text[end] != u'\t') ++end;
  const auto word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

}  // namespace

// A negative int64 gives its two's complement pattern, -1 being 0xFFFFFFFFFFFFFFFF. ToVariant cuts
// this down to the declared width and so need not care which alternative holds the number.
std::uint64_t IntegerBits(const CimValue& value) {
  if (const auto* u = std::get_if<std::uint64_t>(&value)) return *u;
  if (const auto* s = std::get_if<std::int64_t>(&value)) return static_cast<std::uint64_t>(*s);
  return 0;
}

// The declared type, not the alternative held, picks the result. Null is answered first because
// IntegerBits would turn it into 0.
VariantValue ToVariant(const Property& property) {
  if (std::holds_alternative<std::monostate>(property.value)) return {VarType::kNull, {}};
  switch (property.type) {
    case CimType::kSint8:
    case CimType::kSint16:
      return {VarType::kI2,
              static_cast<std::int64_t>(static_cast<std::int16_t>(IntegerBits(property.value)))};
    // The one integer type here whose data stays unsigned; the other integers go out as int64 or
    // as text.
    case CimType::kUint8:
      return {VarType::kUI1, IntegerBits(property.value) & 0xFF};
    case CimType::kUint16:
      return {VarType::kI4, static_cast<std::int64_t>(IntegerBits(property.value) & 0xFFFF)};
    case CimType::kSint32:
      return {VarType::kI4,
              static_cast<std::int64_t>(static_cast<std::int32_t>(IntegerBits(property.value)))};
    case CimType::kUint32:
      // WMI hands a uint32 out in a VT_I4: values above 0x7FFFFFFF turn negative.
      return {VarType::kI4, static_cast<std::int64_t>(static_cast<std::int32_t>(
                                static_cast<std::uint32_t>(IntegerBits(property.value))))};
    // The same bits read differently by type: all ones is "-1" for a sint64 and
    // "18446744073709551615" for a uint64.
    case CimType::kSint64:
      return {VarType::kBStr,
              Utf8ToUtf16(std::to_string(static_cast<std::int64_t>(IntegerBits(property.value))))};
    case CimType::kUint64:
      return {VarType::kBStr, Utf8ToUtf16(std::to_string(IntegerBits(property.value)))};
    case CimType::kReal32:
      return {VarType::kR4, property.value};
    case CimType::kReal64:
      return {VarType::kR8, property.value};
    case CimType::kBoolean:
      return {VarType::kBool, property.value};
    case CimType::kString:
    case CimType::kDatetime:
      return {VarType::kBStr, property.value};
  }
  return {VarType::kEmpty, {}};
}

std::string_view CimTypeName(CimType type) {
  for (const auto& entry : kCimTypeNames) {
    if (entry.type == type) return entry.name;
  }
  return {};
}

bool CimTypeFromName(std::string_view name, CimType& out) {
  for (const auto& entry : kCimTypeNames) {
    if (entry.name == name) {
      out = entry.type;
      return true;
    }
  }
  return false;
}

// Builds the instances in a local list and moves it to `out` only at the end, so a file with one
// bad property leaves the caller's list as it was. `error` may be null.
bool ParseClassFile(std::string_view text, std::vector<Instance>& out, std::string* error) {
  std::string reason;
  std::vector<Instance> instances;
  const auto fail = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  // With exceptions turned off, a syntax error yields a discarded value, which must be tested
  // before any other use.
  const auto json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return fail("not a JSON document");
  if (!json.is_object() || !json.contains("instances") || !json["instances"].is_array()) {
    return fail("no \"instances\" list");
  }
  for (const auto& row : json["instances"]) {
    if (!row.is_object()) return fail("an instance is not an object");
    Instance instance;
    for (const auto& [name, value] : row.items()) {
      Property property;
      if (!ReadProperty(name, value, property, reason)) return fail(reason);
      // The parser has already merged exact repeats of a key, so this finds names that differ in
      // case alone, such as "Name" and "NAME". FindProperty could never reach the second of them.
      if (FindProperty(instance, property.name) != nullptr) {
        return fail("property \"" + name + "\" is given twice");
      }
      instance.push_back(std::move(property));
    }
    instances.push_back(std::move(instance));
  }
  out = std::move(instances);
  return true;
}

// A property read from a short form comes out in full: "x" becomes {"type": "string", "value":
// "x"}. The ordered JSON type keeps properties in the order of the instance.
std::string FormatClassFile(const std::vector<Instance>& instances) {
  Json rows = Json::array();
  for (const auto& instance : instances) {
    Json row = Json::object();
    for (const auto& property : instance) {
      row[Utf16ToUtf8(property.name)] = {{"type", CimTypeName(property.type)},
                                         {"value", WriteValue(property.value)}};
    }
    rows.push_back(std::move(row));
  }
  // The double braces make an object with one member; a single pair would make an array of two
  // elements. The replace handler puts U+FFFD for invalid UTF-8, where the default would throw.
  const Json document = {{"instances", std::move(rows)}};
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Each part between backslashes must be a plain name. "root\SecurityCenter2" is checked as "root"
// and "SecurityCenter2"; "root\" fails on the empty part after the backslash. At the last part
// `end` is npos, and substr cuts the oversized count to what is left.
bool IsValidNamespaceName(std::u16string_view name) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = name.find(u'\\', start);
    if (!IsPlainName(name.substr(start, end - start))) return false;
    if (end == std::u16string_view::npos) return true;
    start = end + 1;
  }
}

bool IsValidClassName(std::u16string_view name) { return IsPlainName(name); }

// Gives nothing when SystemRoot is not set. The folder is not checked for existence here;
// OpenNamespace finds that out when it looks for the first part.
std::optional<std::filesystem::path> RepositoryFolder(const EnvironmentRoot& root) {
  const auto system_root = root.environment().Get(u"SystemRoot");
  if (!system_root) return std::nullopt;
  // The WMI service is a native process: its System32 is never redirected.
  const bool redirected = SetFsRedirectionForThisThread(false);
  auto folder = root.MapPath(*system_root + std::u16string(kRepositoryPath));
  SetFsRedirectionForThisThread(redirected);
  return folder;
}

HResult OpenNamespace(const EnvironmentRoot& root, std::u16string_view name,
                      std::filesystem::path& folder) {
  if (!IsValidNamespaceName(name)) return kWbemEInvalidNamespace;
  const auto repository = RepositoryFolder(root);
  if (!repository) return kWbemEInvalidNamespace;
  std::filesystem::path current = *repository;
  std::size_t start = 0;
  // `end` is capped at the length, so the last part moves `start` one past it and ends the loop.
  // For "root\cimv2", 10 characters long, the parts are 0 to 4 and 5 to 10, and `start` goes 0, 5,
  // 11.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find(u'\\', start), name.size());
    const auto entry = FindEntry(current, name.substr(start, end - start));
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder is no namespace. `folder` is set
    // only once every part has been found.
    if (!entry || !std::filesystem::is_directory(std::filesystem::symlink_status(*entry, ec))) {
      return kWbemEInvalidNamespace;
    }
    current = *entry;
    start = end + 1;
  }
  folder = std::move(current);
  return hresult::kOk;
}

HResult ReadInstances(const std::filesystem::path& namespace_folder, std::u16string_view class_name,
                      std::vector<Instance>& out, std::string* error) {
  if (!IsValidClassName(class_name)) return kWbemEInvalidClass;
  const auto file = FindEntry(namespace_folder, ClassFileName(class_name));
  std::error_code ec;
  if (!file || !std::filesystem::is_regular_file(std::filesystem::symlink_status(*file, ec))) {
    return kWbemEInvalidClass;
  }
  std::string text;
  // The result of the failed read is not passed on; the caller sees kWbemEFailed, and the file's
  // path in `error`.
  if (const HResult hr = ReadWholeFile(*file, 0, text); Failed(hr)) {
    if (error != nullptr) *error = "cannot read " + file->string();
    return kWbemEFailed;
  }
  std::string reason;
  if (!ParseClassFile(text, out, &reason)) {
    if (error != nullptr) *error = file->string() + ": " + reason;
    return kWbemEFailed;
  }
  return hresult::kOk;
}

HResult WriteInstances(const std::filesystem::path& namespace_folder,
                       std::u16string_view class_name, const std::vector<Instance>& instances) {
  if (!IsValidClassName(class_name)) return kWbemEInvalidClass;
  // An existing file is reused under the spelling it has on disk. Otherwise, where case counts,
  // writing "antivirusproduct" would add a second file beside "AntiVirusProduct.json", and reads
  // would take whichever is listed first.
  const auto existing = FindEntry(namespace_folder, ClassFileName(class_name));
  std::error_code ec;
  // A class is a plain file: a link or anything else in its place is not
  // written through.
  if (existing &&
      !std::filesystem::is_regular_file(std::filesystem::symlink_status(*existing, ec))) {
    return hresult::kAccessDenied;
  }
  const auto file =
      existing ? *existing : namespace_folder / Utf16ToUtf8(ClassFileName(class_name));
  return WriteWholeFile(file, 0, FormatClassFile(instances));
}

// Each NextWord call eats one word from `rest`, so the tests must run in this order. "select *
// from AntiVirusProduct" passes; "SELECT*FROM X" fails because its first word is "SELECT*FROM",
// and a WHERE clause fails as text left after the class name. `class_name` is set only on success.
HResult ParseSelectAllQuery(std::u16string_view language, std::u16string_view query,
                            std::u16string& class_name) {
  if (!EqualsIgnoringCase(language, u"WQL")) return kWbemEInvalidQuery;
  std::u16string_view rest = query;
  if (!EqualsIgnoringCase(NextWord(rest), u"SELECT") || NextWord(rest) != u"*" ||
      !EqualsIgnoringCase(NextWord(rest), u"FROM")) {
    return kWbemEInvalidQuery;
  }
  const auto name = NextWord(rest);
  if (!IsValidClassName(name) || !TrimBlanks(rest).empty()) return kWbemEInvalidQuery;
  class_name = std::u16string(name);
  return hresult::kOk;
}

// Points into `instance`, so it holds only until the instance is changed or destroyed.
const Property* FindProperty(const Instance& instance, std::u16string_view name) {
  for (const auto& property : instance) {
    if (EqualsIgnoringCase(property.name, name)) return &property;
  }
  return nullptr;
}

}  // namespace Zerapet::Platform::wmi
