// The emulated WMI repository: the instances of a class in a namespace, kept
// in the environment root as one JSON file per class, so that a user can
// read and edit them (see platform/wmi/README.md):
//
//   %SystemRoot%\System32\wbem\Repository\<namespace>\<Class>.json
//
// A namespace exists when its folder does; a class exists when its file
// does. Properties carry their CIM type, and are handed out as WMI hands
// them to a client: in the VARIANT type WMI maps that CIM type to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error_codes.h"
#include "platform/environment_root.h"

namespace Zerapet::Platform::wmi {

// WMI's own results.
inline constexpr HResult kWbemSFalse = 1;  // fewer objects than asked: the end
inline constexpr HResult kWbemEFailed = static_cast<HResult>(0x80041001u);
inline constexpr HResult kWbemENotFound = static_cast<HResult>(0x80041002u);
inline constexpr HResult kWbemEInvalidNamespace = static_cast<HResult>(0x8004100Eu);
inline constexpr HResult kWbemEInvalidClass = static_cast<HResult>(0x80041010u);
inline constexpr HResult kWbemEInvalidQuery = static_cast<HResult>(0x80041017u);

// The CIM types a property can be declared with.
enum class CimType {
  kSint8,
  kUint8,
  kSint16,
  kUint16,
  kSint32,
  kUint32,
  kSint64,
  kUint64,
  kReal32,
  kReal64,
  kBoolean,
  kString,
  kDatetime
};

// Nothing (null), a truth value, an integer, a real number or a text.
using CimValue =
    std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::u16string>;

struct Property {
  std::u16string name;
  CimType type = CimType::kString;
  CimValue value;  // std::monostate: the property is null
};

// One instance of a class: its properties in the stored order.
using Instance = std::vector<Property>;

// VARTYPE numbers of the values WMI hands out.
enum class VarType : std::uint16_t {
  kEmpty = 0,
  kNull = 1,
  kI2 = 2,
  kI4 = 3,
  kR4 = 4,
  kR8 = 5,
  kBStr = 8,
  kBool = 11,
  kI1 = 16,
  kUI1 = 17,
  kUI2 = 18,
  kUI4 = 19,
  kI8 = 20,
  kUI8 = 21,
  kInt = 22,
  kUInt = 23,
};

// A property's value as IWbemClassObject::Get answers it.
struct VariantValue {
  VarType type = VarType::kEmpty;
  CimValue data;  // bool for kBool, int64 for signed kinds, uint64 for unsigned, double, text
};

// The 64 bits of an integer value, whichever integer alternative holds it
// (a value built in code may hold either); 0 for any other value.
std::uint64_t IntegerBits(const CimValue& value);

// WMI's mapping: sint8/sint16 as VT_I2, uint8 as VT_UI1, uint16/sint32/
// uint32 as VT_I4, 64-bit integers and datetimes as text (VT_BSTR), real32
// VT_R4, real64 VT_R8, boolean VT_BOOL; a null value is VT_NULL whatever
// its declared type.
VariantValue ToVariant(const Property& property);

// The type's name in the stored file ("uint32"); nothing for an unknown name.
std::string_view CimTypeName(CimType type);
bool CimTypeFromName(std::string_view name, CimType& out);

// Reads a class file: {"instances": [{NAME: {"type": T, "value": V}, ...}]}.
// A property may also be written as a bare string (string), true/false
// (boolean) or null (a null string). False, with the reason in `error`,
// when the text is not such a document or a value does not fit its type.
bool ParseClassFile(std::string_view text, std::vector<Instance>& out, std::string* error);
// The file's text for `instances`, every property in the full form.
std::string FormatClassFile(const std::vector<Instance>& instances);

// True for a namespace path such as "root\SecurityCenter2" and a class
// name such as "AntiVirusProduct": letters, digits and '_' only (a
// namespace's parts joined by '\'), so neither can leave the repository.
bool IsValidNamespaceName(std::u16string_view name);
bool IsValidClassName(std::u16string_view name);

// The repository folder of the root: %SystemRoot%\System32\wbem\Repository.
std::optional<std::filesystem::path> RepositoryFolder(const EnvironmentRoot& root);

// The folder of an existing namespace, matched without regard to case.
// kWbemEInvalidNamespace when it is missing or the name is not valid.
HResult OpenNamespace(const EnvironmentRoot& root, std::u16string_view name,
                      std::filesystem::path& folder);

// All instances of `class_name` in the namespace folder. kWbemEInvalidClass
// when the class is missing or its name is not valid; kWbemEFailed when its
// file cannot be read or parsed (the reason in `error`, when given).
HResult ReadInstances(const std::filesystem::path& namespace_folder, std::u16string_view class_name,
                      std::vector<Instance>& out, std::string* error = nullptr);

// Replaces the instances of `class_name` (creating the class file when
// missing). An HRESULT of the write; E_ACCESSDENIED when a link or another
// kind of entry stands in the class file's place.
HResult WriteInstances(const std::filesystem::path& namespace_folder,
                       std::u16string_view class_name, const std::vector<Instance>& instances);

// The class a WQL query "SELECT * FROM <class>" names (keywords without
// regard to case, blanks between words). kWbemEInvalidQuery for any other
// query or language than "WQL".
HResult ParseSelectAllQuery(std::u16string_view language, std::u16string_view query,
                            std::u16string& class_name);

// The value of the property named `name` (without regard to case, as WMI
// matches names); null when the instance has none.
const Property* FindProperty(const Instance& instance, std::u16string_view name);

}  // namespace Zerapet::Platform::wmi
