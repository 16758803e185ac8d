// The script value exchanged with the page: an OLE Automation VARIANT of the
// kinds the system uses.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/error_codes.h"

namespace Zerapet {

class Variant;

// A script object (VT_DISPATCH): a page function or object, or an object the
// program creates for the page. Shared ownership stands for COM's reference
// count.
class IScriptObject {
 public:
  virtual ~IScriptObject() = default;
  // Calls the member `name` (empty: the object itself, as a function) with
  // the arguments; fills `result`. Returns an HRESULT.
  virtual HResult Invoke(std::u16string_view name, std::span<const Variant> args,
                         Variant& result) = 0;
};

using ScriptObjectRef = std::shared_ptr<IScriptObject>;

// VARTYPE numbers, as Automation numbers them.
enum class VariantType : std::uint16_t {
  kEmpty = 0,
  kNull = 1,
  kI4 = 3,
  kR8 = 5,
  kBStr = 8,
  kDispatch = 9,
  kError = 10,
  kBool = 11,
  kUI4 = 19,
  kInt = 22,
};

class Variant {
 public:
  Variant() = default;  // VT_EMPTY

  static Variant Null();
  static Variant I4(std::int32_t value);
  static Variant UI4(std::uint32_t value);
  static Variant Int(std::int32_t value);
  static Variant R8(double value);
  static Variant BStr(std::u16string value);
  static Variant BStrFromUtf8(std::string_view utf8);
  static Variant Bool(bool value);
  static Variant Dispatch(ScriptObjectRef object);
  static Variant Error(HResult code);
  // The value of an argument the caller left out.
  static Variant Missing() { return Error(hresult::kDispParamNotFound); }

  VariantType type() const { return type_; }
  bool is(VariantType type) const { return type_ == type; }
  bool IsEmpty() const { return type_ == VariantType::kEmpty; }
  bool IsMissing() const {
    return type_ == VariantType::kError && error_code() == hresult::kDispParamNotFound;
  }

  // Accessors: each answers the zero value when the kind differs.
  std::int32_t i4() const;    // VT_I4 and VT_INT
  std::uint32_t ui4() const;  // VT_UI4
  double r8() const;          // VT_R8
  const std::u16string& bstr() const;
  std::string BStrUtf8() const;
  bool boolean() const;  // VT_BOOL
  // VARIANT_BOOL as stored: -1 true, 0 false.
  std::int16_t variant_bool() const { return boolean() ? -1 : 0; }
  const ScriptObjectRef& dispatch() const;
  HResult error_code() const;  // VT_ERROR

  friend bool operator==(const Variant& a, const Variant& b);

 private:
  using Storage = std::variant<std::monostate, std::int32_t, std::uint32_t, double, std::u16string,
                               bool, ScriptObjectRef>;
  Variant(VariantType type, Storage value) : type_(type), value_(std::move(value)) {}

  VariantType type_ = VariantType::kEmpty;
  Storage value_;
};

}  // namespace Zerapet
