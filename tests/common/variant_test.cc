#include "common/variant.h"

#include <gtest/gtest.h>

namespace Zerapet {
namespace {

TEST(VariantTest, KindsAndAccessors) {
  EXPECT_TRUE(Variant().IsEmpty());
  EXPECT_EQ(Variant::I4(-5).i4(), -5);
  EXPECT_EQ(Variant::Int(7).type(), VariantType::kInt);
  EXPECT_EQ(Variant::UI4(0xFFFFFFFFu).ui4(), 0xFFFFFFFFu);
  EXPECT_DOUBLE_EQ(Variant::R8(1.5).r8(), 1.5);
  EXPECT_EQ(Variant::BStrFromUtf8("中文").bstr(), u"中文");
  EXPECT_EQ(Variant::BStr(u"x").BStrUtf8(), "x");
  EXPECT_EQ(Variant::Bool(true).variant_bool(), -1);
  EXPECT_EQ(Variant::Bool(false).variant_bool(), 0);
}

TEST(VariantTest, AccessorsOfAnotherKindGiveZeroValues) {
  const Variant text = Variant::BStr(u"12");
  EXPECT_EQ(text.i4(), 0);
  EXPECT_FALSE(text.boolean());
  EXPECT_EQ(Variant::I4(1).bstr(), u"");
  EXPECT_EQ(Variant::I4(1).dispatch(), nullptr);
}

TEST(VariantTest, MissingArgumentIsErrorParamNotFound) {
  const Variant missing = Variant::Missing();
  EXPECT_EQ(missing.type(), VariantType::kError);
  EXPECT_EQ(missing.error_code(), hresult::kDispParamNotFound);
  EXPECT_TRUE(missing.IsMissing());
  EXPECT_FALSE(Variant::Error(hresult::kFail).IsMissing());
  EXPECT_FALSE(Variant().IsMissing());
}

TEST(VariantTest, EqualityComparesKindAndValue) {
  EXPECT_EQ(Variant::I4(1), Variant::I4(1));
  EXPECT_NE(Variant::I4(1), Variant::Int(1));
  EXPECT_NE(Variant::Null(), Variant());
  EXPECT_NE(Variant::Bool(true), Variant::I4(-1));
}

}  // namespace
}  // namespace Zerapet
