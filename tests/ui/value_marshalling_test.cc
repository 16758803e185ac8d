#include "ui/value_marshalling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace Zerapet::UI {
namespace {

using nlohmann::json;

struct PageValueCase {
  const char* label;
  json value;
  Variant expected;
};

TEST(ValueMarshallingTest, PageValuesBecomeTheirVariantKinds) {
  const std::vector<PageValueCase> cases{
      {"small integer", json(1), Variant::I4(1)},
      {"negative integer", json(-7), Variant::I4(-7)},
      {"int32 max", json(2147483647), Variant::I4(2147483647)},
      {"int32 min", json(-2147483648LL), Variant::I4(-2147483647 - 1)},
      {"past int32 max", json(2147483648LL), Variant::R8(2147483648.0)},
      {"past int32 min", json(-2147483649LL), Variant::R8(-2147483649.0)},
      {"unsigned past int32", json(4294967295ULL), Variant::R8(4294967295.0)},
      {"integral float", json(3.0), Variant::I4(3)},
      {"fraction", json(1.5), Variant::R8(1.5)},
      {"2^53", json(9007199254740992.0), Variant::R8(9007199254740992.0)},
      {"string", json("文字"), Variant::BStr(u"文字")},
      {"empty string", json(""), Variant::BStr(u"")},
      {"true", json(true), Variant::Bool(true)},
      {"false", json(false), Variant::Bool(false)},
      {"null", json(nullptr), Variant::Null()},
      {"undefined", json(json::value_t::discarded), Variant()},
      {"object without wrapper", json::object(), Variant()},
  };
  for (const auto& c : cases) EXPECT_EQ(VariantFromPageValue(c.value), c.expected) << c.label;
}

TEST(ValueMarshallingTest, ObjectsAreWrappedAsScriptObjects) {
  class PageFunction final : public IScriptObject {
   public:
    HResult Invoke(std::u16string_view, std::span<const Variant>, Variant&) override {
      return hresult::kOk;
    }
  };
  const auto function = std::make_shared<PageFunction>();
  const Variant value =
      VariantFromPageValue(json{{"fn", 1}}, [&function](const json&) { return function; });
  EXPECT_EQ(value, Variant::Dispatch(function));
}

TEST(ValueMarshallingTest, MissingTrailingArgumentsBecomeTheMissingValue) {
  const auto args =
      ArgumentsFromPageValues({json("get_config"), json(json::value_t::discarded)}, 5);
  ASSERT_EQ(args.size(), 5u);
  EXPECT_EQ(args[0], Variant::BStr(u"get_config"));
  EXPECT_TRUE(args[1].IsEmpty());
  for (std::size_t i = 2; i < 5; ++i) EXPECT_TRUE(args[i].IsMissing());
}

struct LiteralCase {
  const char* text;
  std::optional<Variant> expected;
};

TEST(ValueMarshallingTest, ArgumentLiterals) {
  const std::vector<LiteralCase> cases{
      {"1", Variant::I4(1)},
      {"-5", Variant::I4(-5)},
      {"1.5", Variant::R8(1.5)},
      {"1e3", Variant::I4(1000)},
      {"3000000000", Variant::R8(3000000000.0)},
      {"\"text\"", Variant::BStr(u"text")},
      {"\"\\u540d\"", Variant::BStr(u"名")},
      {"true", Variant::Bool(true)},
      {"false", Variant::Bool(false)},
      {"null", Variant::Null()},
      {"missing", Variant::Missing()},
      {"text", std::nullopt},
      {"Missing", std::nullopt},
      {"", std::nullopt},
      {"[1]", std::nullopt},
      {"{}", std::nullopt},
      {"\"open", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseArgumentLiteral(c.text), c.expected) << c.text;
}

struct TypedCase {
  Variant value;
  std::string line;
};

TEST(ValueMarshallingTest, TypedJsonBothWays) {
  const std::vector<TypedCase> cases{
      {Variant(), R"({"type":"empty"})"},
      {Variant::Null(), R"({"type":"null"})"},
      {Variant::I4(-3), R"({"type":"i4","value":-3})"},
      {Variant::UI4(4000000000u), R"({"type":"ui4","value":4000000000})"},
      {Variant::Int(7), R"({"type":"int","value":7})"},
      {Variant::R8(1.5), R"({"type":"r8","value":1.5})"},
      {Variant::BStr(u"名称"), R"({"type":"bstr","value":"名称"})"},
      {Variant::Bool(true), R"({"type":"bool","value":true})"},
      {Variant::Bool(false), R"({"type":"bool","value":false})"},
      {Variant::Missing(), R"({"type":"error","value":"0x80020004"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VariantToTypedJson(c.value), c.line);
    EXPECT_EQ(VariantFromTypedJson(c.line), c.value) << c.line;
  }
  EXPECT_EQ(VariantToTypedJson(Variant::Dispatch(nullptr)), R"({"type":"dispatch"})");
}

TEST(ValueMarshallingTest, TypedJsonRejectsWhatItCannotMake) {
  for (const char* line :
       {R"({"type":"dispatch"})", R"({"type":"i4","value":2147483648})", R"({"type":"i4"})",
        R"({"type":"ui4","value":-1})", R"({"type":"bool","value":1})",
        R"({"type":"error","value":"0xZZ"})", R"({"type":"bstr","value":1})", R"({"type":"date"})",
        R"({"value":1})", "[1]", "not json"}) {
    EXPECT_FALSE(VariantFromTypedJson(line)) << line;
  }
  EXPECT_EQ(VariantFromTypedJson(R"({"type":"error","value":2147500037})"),
            Variant::Error(hresult::kFail));
}

}  // namespace
}  // namespace Zerapet::UI
