// Script values as the page side carries them (JSON-like values, with
// `undefined` for the values JSON lacks) and as vlmctl and tests write them.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/variant.h"

namespace Zerapet::UI {

// Wraps a page object or function (a JSON object or array standing for it)
// as a script object.
using PageObjectWrapper = std::function<ScriptObjectRef(const nlohmann::json& value)>;

// A page value as a Variant: an integral number in the 32-bit signed range
// is VT_I4, any other number VT_R8; a string VT_BSTR; a boolean VT_BOOL;
// null VT_NULL; `undefined` (the discarded JSON value) VT_EMPTY; an object
// or array VT_DISPATCH through `wrap` (VT_EMPTY without one).
Variant VariantFromPageValue(const nlohmann::json& value, const PageObjectWrapper& wrap = {});
// The arguments of a page call: `count` values, those not given (past the
// end of `values`) as the missing value.
std::vector<Variant> ArgumentsFromPageValues(const std::vector<nlohmann::json>& values,
                                             std::size_t count, const PageObjectWrapper& wrap = {});

// A command-line argument: a JSON literal (`1`, `1.5`, `"text"`, `true`,
// `null`) or the word `missing`. Nothing when the text is neither.
std::optional<Variant> ParseArgumentLiteral(std::string_view text);

// One line of JSON naming the kind: {"type":"bool","value":true};
// {"type":"empty"}, {"type":"null"}, "i4", "ui4", "int", "r8", "bstr",
// {"type":"dispatch"}, {"type":"error","value":"0x80020004"}.
std::string VariantToTypedJson(const Variant& value);
// The reverse (a dispatch cannot be made from text); nothing when the text
// is not such a line.
std::optional<Variant> VariantFromTypedJson(std::string_view text);

}  // namespace Zerapet::UI
