// A small WMI client: connect to a namespace, select every instance of a
// class, hand the results one by one to a callback. It reads the emulated
// WMI repository of the current environment root (platform/wmi).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error_codes.h"
#include "platform/environment_root.h"
#include "platform/wmi/wmi_repository.h"

namespace Zerapet::System {

// The texts of the box GetInteger shows for a value of another type.
inline constexpr std::u16string_view kUndesiredTypeText = u"Undesired type found";
inline constexpr std::u16string_view kUndesiredTypeCaption = u"Error type";

// One property of a result row, as IWbemClassObject::Get hands it out.
struct WMIObjectProperty {
  std::u16string name;
  Platform::wmi::VariantValue value;
};

// One result row, alive for the duration of one callback.
class CEasyWMIObject {
 public:
  explicit CEasyWMIObject(std::vector<WMIObjectProperty> properties)
      : properties_(std::move(properties)) {}
  // The row of a stored instance, each property in WMI's VARIANT type.
  static CEasyWMIObject FromInstance(const Platform::wmi::Instance& instance);

  // The text of a VT_BSTR value; empty for any other type or a missing
  // property.
  std::u16string GetString(std::u16string_view name) const;
  // VT_I1, VT_I2, VT_I4, VT_INT, VT_I8 sign-extended; VT_UI1, VT_UI2,
  // VT_UI4, VT_UI8 zero-extended. Any other type (null included) shows the
  // box "Undesired type found" / "Error type" and answers 0; a missing
  // property answers 0 without a box.
  std::int64_t GetInteger(std::u16string_view name) const;
  // True only for a VT_BOOL that is VARIANT_TRUE.
  bool GetBool(std::u16string_view name) const;

 private:
  // IWbemClassObject::Get: null when the object has no such property.
  const Platform::wmi::VariantValue* Get(std::u16string_view name) const;

  std::vector<WMIObjectProperty> properties_;
};

using WMIObjectCallback = std::function<void(CEasyWMIObject&)>;

class EasyWMIQuery {
 public:
  // Finds the WMI service: the current environment root.
  HResult Initialize();
  // Connects to a namespace ("root\SecurityCenter2");
  // WBEM_E_INVALID_NAMESPACE when the machine has none of that name.
  HResult Connect(std::u16string_view name);
  // Runs "SELECT * FROM <class>"; WBEM_E_INVALID_CLASS when the namespace
  // has no such class, WBEM_E_FAILED when the stored class cannot be read.
  HResult Query(std::u16string_view class_name);
  // Hands every result row to `callback`. 0 when at least one row was
  // delivered; WBEM_S_FALSE (1) when there was none; E_POINTER without a
  // query.
  HResult ForEach(const WMIObjectCallback& callback);

 private:
  struct Enumerator {
    std::vector<Platform::wmi::Instance> rows;
    std::size_t next = 0;
  };

  Platform::EnvironmentRoot* locator_ = nullptr;
  std::optional<std::filesystem::path> services_;
  std::optional<Enumerator> enumerator_;
};

}  // namespace Zerapet::System
