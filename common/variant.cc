#include "common/variant.h"

#include "common/utf.h"

namespace Zerapet {

Variant Variant::Null() { return {VariantType::kNull, std::monostate{}}; }
Variant Variant::I4(std::int32_t value) { return {VariantType::kI4, value}; }
Variant Variant::UI4(std::uint32_t value) { return {VariantType::kUI4, value}; }
Variant Variant::Int(std::int32_t value) { return {VariantType::kInt, value}; }
Variant Variant::R8(double value) { return {VariantType::kR8, value}; }
Variant Variant::BStr(std::u16string value) { return {VariantType::kBStr, std::move(value)}; }
Variant Variant::BStrFromUtf8(std::string_view utf8) { return BStr(Utf8ToUtf16(utf8)); }
Variant Variant::Bool(bool value) { return {VariantType::kBool, value}; }
Variant Variant::Dispatch(ScriptObjectRef object) {
  return {VariantType::kDispatch, std::move(object)};
}
Variant Variant::Error(HResult code) { return {VariantType::kError, code}; }

std::int32_t Variant::i4() const {
  if (type_ != VariantType::kI4 && type_ != VariantType::kInt) return 0;
  return std::get<std::int32_t>(value_);
}

std::uint32_t Variant::ui4() const {
  return type_ == VariantType::kUI4 ? std::get<std::uint32_t>(value_) : 0;
}

double Variant::r8() const { return type_ == VariantType::kR8 ? std::get<double>(value_) : 0.0; }

const std::u16string& Variant::bstr() const {
  static const std::u16string kEmptyText;
  return type_ == VariantType::kBStr ? std::get<std::u16string>(value_) : kEmptyText;
}

std::string Variant::BStrUtf8() const { return Utf16ToUtf8(bstr()); }

bool Variant::boolean() const { return type_ == VariantType::kBool && std::get<bool>(value_); }

const ScriptObjectRef& Variant::dispatch() const {
  static const ScriptObjectRef kNoObject;
  return type_ == VariantType::kDispatch ? std::get<ScriptObjectRef>(value_) : kNoObject;
}

HResult Variant::error_code() const {
  return type_ == VariantType::kError ? std::get<std::int32_t>(value_) : hresult::kOk;
}

bool operator==(const Variant& a, const Variant& b) {
  return a.type_ == b.type_ && a.value_ == b.value_;
}

}  // namespace Zerapet
