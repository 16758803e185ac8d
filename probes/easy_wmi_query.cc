/*
 * Runs a select-all query on the stored WMI repository and passes each row to a callback as an
 * object with typed getters. The calls build on one another: Initialize finds the environment
 * root, Connect picks the namespace folder, Query loads the rows and ForEach uses them up.
 * Connect, Query and ForEach answer E_POINTER while what the step before should have set is
 * absent.
 */
#include "probes/easy_wmi_query.h"

#include "common/utf.h"
#include "platform/case_fold.h"
#include "platform/current_environment.h"
#include "platform/message_presenter.h"
#include "platform/trace.h"

namespace Zerapet::System {
namespace {

namespace wmi = Platform::wmi;
using wmi::VarType;

// The integer of a value of an integer type, extended to 64 bits by its
// own width and signedness; nothing for any other type.
std::optional<std::int64_t> IntegerOf(const wmi::VariantValue& value) {
  // The cases below narrow these bits to the type's own width before widening, which settles the
  // sign: 0xFF becomes -1 as VT_I1 but 255 as VT_UI1.
  const std::uint64_t bits = wmi::IntegerBits(value.data);
  switch (value.type) {
    case VarType::kI1:
      return static_cast<std::int8_t>(bits);
    case VarType::kI2:
      return static_cast<std::int16_t>(bits);
    case VarType::kI4:
    case VarType::kInt:
      return static_cast<std::int32_t>(bits);
    case VarType::kI8:
      return static_cast<std::int64_t>(bits);
    case VarType::kUI1:
      return static_cast<std::uint8_t>(bits);
    case VarType::kUI2:
      return static_cast<std::uint16_t>(bits);
    case VarType::kUI4:
      return static_cast<std::uint32_t>(bits);
    case VarType::kUI8:
      // The result is signed, so values from 2^63 upward come out negative.
      return static_cast<std::int64_t>(bits);
    default:
      return std::nullopt;
  }
}

void ShowUndesiredType() {
  Platform::TaskDialogRequest box;
  box.text = std::u16string(kUndesiredTypeText);
  box.title = std::u16string(kUndesiredTypeCaption);
  Platform::GetMessagePresenter()->Show(box);
}

}  // namespace

CEasyWMIObject CEasyWMIObject::FromInstance(const wmi::Instance& instance) {
  std::vector<WMIObjectProperty> properties;
  properties.reserve(instance.size());
  for (const auto& property : instance) {
    properties.push_back({property.name, wmi::ToVariant(property)});
  }
  return CEasyWMIObject(std::move(properties));
}

const wmi::VariantValue* CEasyWMIObject::Get(std::u16string_view name) const {
  // WMI matches property names without regard to case.
  for (const auto& property : properties_) {
    // The pointer leads into properties_ and is good only as long as this object lives.
    if (Platform::EqualsIgnoringCase(property.name, name)) return &property.value;
  }
  return nullptr;
}

std::u16string CEasyWMIObject::GetString(std::u16string_view name) const {
  const auto* value = Get(name);
  // Both the type tag and the stored alternative have to agree; get_if below answers null when the
  // data holds something other than text.
  if (value == nullptr || value->type != VarType::kBStr) return {};
  if (const auto* text = std::get_if<std::u16string>(&value->data)) return *text;
  return {};
}

std::int64_t CEasyWMIObject::GetInteger(std::u16string_view name) const {
  const auto* value = Get(name);
  if (value == nullptr) return 0;
  if (const auto integer = IntegerOf(*value)) return *integer;
  ShowUndesiredType();
  return 0;
}

bool CEasyWMIObject::GetBool(std::u16string_view name) const {
  const auto* value = Get(name);
  if (value == nullptr || value->type != VarType::kBool) return false;
  const auto* truth = std::get_if<bool>(&value->data);
  return truth != nullptr && *truth;
}

// Keeps a plain pointer that this object does not own, so the environment root must still exist
// when Connect uses it.
HResult EasyWMIQuery::Initialize() {
  // CoInitializeSecurity has no counterpart: the repository is read with
  // the program's own rights. Only the locator is replaced.
  locator_ = Platform::CurrentEnvironment();
  // CoCreateInstance of the locator fails as for an unregistered class.
  return locator_ == nullptr ? static_cast<HResult>(0x80040154u) : hresult::kOk;
}

HResult EasyWMIQuery::Connect(std::u16string_view name) {
  // Dropping the old namespace first means that after a failed Connect, Query answers E_POINTER
  // instead of reading the previous namespace.
  services_.reset();
  if (locator_ == nullptr) return hresult::kPointer;
  std::filesystem::path folder;
  const HResult hr = wmi::OpenNamespace(*locator_, name, folder);
  if (Failed(hr)) return hr;
  services_ = std::move(folder);
  return hresult::kOk;
}

HResult EasyWMIQuery::Query(std::u16string_view class_name) {
  // Likewise, a failed Query leaves no rows of an earlier one for ForEach to deliver.
  enumerator_.reset();
  if (!services_) return hresult::kPointer;
  const std::u16string query = u"SELECT * FROM " + std::u16string(class_name);
  std::u16string selected;
  if (const HResult hr = wmi::ParseSelectAllQuery(u"WQL", query, selected); Failed(hr)) return hr;
  Enumerator enumerator;
  std::string error;
  const HResult hr = wmi::ReadInstances(*services_, selected, enumerator.rows, &error);
  // The message is traced before the result is checked, so it is recorded whether or not the read
  // failed.
  if (!error.empty()) Platform::TraceWrite("WMI: " + error + "\n");
  if (Failed(hr)) return hr;
  enumerator_ = std::move(enumerator);
  return hresult::kOk;
}

HResult EasyWMIQuery::ForEach(const WMIObjectCallback& callback) {
  if (!enumerator_) return hresult::kPointer;
  bool delivered = false;
  while (enumerator_->next < enumerator_->rows.size()) {
    // The position is kept in the enumerator and moves on before the callback runs. A second
    // ForEach after the same Query therefore finds nothing left and answers WBEM_S_FALSE. The
    // callback gets an object built for this one row, so changing it does not alter the stored
    // rows.
    CEasyWMIObject object = CEasyWMIObject::FromInstance(enumerator_->rows[enumerator_->next++]);
    callback(object);
    delivered = true;
  }
  // The last Next answered WBEM_S_FALSE: no more objects.
  return delivered ? hresult::kOk : wmi::kWbemSFalse;
}

}  // namespace Zerapet::System
