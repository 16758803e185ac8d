#include "ui/value_marshalling.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace Zerapet::UI {
namespace {

using nlohmann::json;

constexpr std::string_view kMissingWord = "missing";

Variant NumberVariant(double number) {
  // JavaScript cannot tell 1.0 from 1: an integral number that fits is I4.
  if (std::isfinite(number) && std::trunc(number) == number &&
      number >= static_cast<double>(std::numeric_limits<std::int32_t>::min()) &&
      number <= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return Variant::I4(static_cast<std::int32_t>(number));
  }
  return Variant::R8(number);
}

std::string ErrorCodeText(HResult code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

std::optional<HResult> ParseErrorCode(const json& value) {
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
    return static_cast<HResult>(static_cast<std::uint32_t>(number));
  }
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  std::uint32_t code = 0;
  for (std::size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    code = (code << 4) | digit;
  }
  return static_cast<HResult>(code);
}

template <typename T>
std::optional<T> IntegerIn(const json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(number);
  }
  const auto number = value.get<std::int64_t>();
  if (number < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      number > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return std::nullopt;
  }
  return static_cast<T>(number);
}

}  // namespace

Variant VariantFromPageValue(const json& value, const PageObjectWrapper& wrap) {
  switch (value.type()) {
    case json::value_t::number_integer:
      return NumberVariant(static_cast<double>(value.get<std::int64_t>()));
    case json::value_t::number_unsigned:
      return NumberVariant(static_cast<double>(value.get<std::uint64_t>()));
    case json::value_t::number_float:
      return NumberVariant(value.get<double>());
    case json::value_t::string:
      return Variant::BStrFromUtf8(value.get_ref<const std::string&>());
    case json::value_t::boolean:
      return Variant::Bool(value.get<bool>());
    case json::value_t::null:
      return Variant::Null();
    case json::value_t::object:
    case json::value_t::array:
      if (wrap) return Variant::Dispatch(wrap(value));
      return {};
    case json::value_t::binary:
    case json::value_t::discarded:
      break;
  }
  return {};
}

std::vector<Variant> ArgumentsFromPageValues(const std::vector<json>& values, std::size_t count,
                                             const PageObjectWrapper& wrap) {
  std::vector<Variant> args;
  args.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    args.push_back(i < values.size() ? VariantFromPageValue(values[i], wrap) : Variant::Missing());
  }
  return args;
}

std::optional<Variant> ParseArgumentLiteral(std::string_view text) {
  if (text == kMissingWord) return Variant::Missing();
  json value = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || value.is_object() || value.is_array()) return std::nullopt;
  return VariantFromPageValue(value);
}

std::string VariantToTypedJson(const Variant& value) {
  json line;
  switch (value.type()) {
    case VariantType::kEmpty:
      line["type"] = "empty";
      break;
    case VariantType::kNull:
      line["type"] = "null";
      break;
    case VariantType::kI4:
      line["type"] = "i4";
      line["value"] = value.i4();
      break;
    case VariantType::kUI4:
      line["type"] = "ui4";
      line["value"] = value.ui4();
      break;
    case VariantType::kInt:
      line["type"] = "int";
      line["value"] = value.i4();
      break;
    case VariantType::kR8:
      line["type"] = "r8";
      line["value"] = value.r8();
      break;
    case VariantType::kBStr:
      line["type"] = "bstr";
      line["value"] = value.BStrUtf8();
      break;
    case VariantType::kBool:
      line["type"] = "bool";
      line["value"] = value.boolean();
      break;
    case VariantType::kDispatch:
      line["type"] = "dispatch";
      break;
    case VariantType::kError:
      line["type"] = "error";
      line["value"] = ErrorCodeText(value.error_code());
      break;
  }
  return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<Variant> VariantFromTypedJson(std::string_view text) {
  const json line = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (!line.is_object()) return std::nullopt;
  const auto type_entry = line.find("type");
  if (type_entry == line.end() || !type_entry->is_string()) return std::nullopt;
  const auto& type = type_entry->get_ref<const std::string&>();
  const auto value_entry = line.find("value");
  const json value = value_entry != line.end() ? *value_entry : json();
  if (type == "empty") return Variant();
  if (type == "null") return Variant::Null();
  if (type == "i4" || type == "int") {
    const auto number = IntegerIn<std::int32_t>(value);
    if (!number) return std::nullopt;
    return type == "i4" ? Variant::I4(*number) : Variant::Int(*number);
  }
  if (type == "ui4") {
    const auto number = IntegerIn<std::uint32_t>(value);
    if (!number) return std::nullopt;
    return Variant::UI4(*number);
  }
  if (type == "r8") {
    if (!value.is_number()) return std::nullopt;
    return Variant::R8(value.get<double>());
  }
  if (type == "bstr") {
    if (!value.is_string()) return std::nullopt;
    return Variant::BStrFromUtf8(value.get_ref<const std::string&>());
  }
  if (type == "bool") {
    if (!value.is_boolean()) return std::nullopt;
    return Variant::Bool(value.get<bool>());
  }
  if (type == "error") {
    const auto code = ParseErrorCode(value);
    if (!code) return std::nullopt;
    return Variant::Error(*code);
  }
  return std::nullopt;
}

}  // namespace Zerapet::UI
