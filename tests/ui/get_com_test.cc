// "getCom": class identifiers in braces, programmatic identifiers through
// HKEY_CLASSES_ROOT, and the program's own registry of classes.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/environment_fixture.h"
#include "ui/headless_host.h"
#include "ui/script_class_registry.h"

namespace Zerapet::UI {
namespace {

constexpr std::u16string_view kClassId = u"{6A2C1B3E-0F4D-4E5A-9B8C-7D6E5F4A3B2C}";

class TestObject final : public IScriptObject {
 public:
  HResult Invoke(std::u16string_view, std::span<const Variant>, Variant& result) override {
    result = Variant::I4(1);
    return hresult::kOk;
  }
};

class GetComTest : public Testing::CurrentEnvironmentFixture {
 protected:
  void SetUp() override {
    CurrentEnvironmentFixture::SetUp();
    Platform::RegistryKey key;
    ASSERT_EQ(root().registry().CreateKey(Platform::RegistryRoot::kClassesRoot,
                                          u"Zerapet.TestObject\\CLSID",
                                          Platform::reg_access::kAllAccess, key),
              Win32Error::kSuccess);
    // Registered in lower case: class identifiers compare without case.
    ASSERT_EQ(key.SetString(u"", u"{6a2c1b3e-0f4d-4e5a-9b8c-7d6e5f4a3b2c}"), Win32Error::kSuccess);
    ASSERT_EQ(root().registry().CreateKey(Platform::RegistryRoot::kClassesRoot,
                                          u"Zerapet.Unprovided\\CLSID",
                                          Platform::reg_access::kAllAccess, key),
              Win32Error::kSuccess);
    ASSERT_EQ(key.SetString(u"", u"{00000000-1111-2222-3333-444444444444}"), Win32Error::kSuccess);
    ASSERT_TRUE(ScriptClassRegistry::Instance().Register(
        kClassId, [] { return std::make_shared<TestObject>(); }));
  }
  void TearDown() override {
    ScriptClassRegistry::Instance().Unregister(kClassId);
    CurrentEnvironmentFixture::TearDown();
  }

  HeadlessHost host_;
};

struct NameCase {
  const char* label;
  Variant name;
  bool object;
};

TEST_F(GetComTest, ResolvesNamesToTheProgramsClasses) {
  const std::vector<NameCase> cases{
      {"prog id", Variant::BStr(u"Zerapet.TestObject"), true},
      {"prog id other case", Variant::BStr(u"zerapet.testobject"), true},
      {"class id", Variant::BStr(std::u16string(kClassId)), true},
      {"class id lower case", Variant::BStr(u"{6a2c1b3e-0f4d-4e5a-9b8c-7d6e5f4a3b2c}"), true},
      {"unknown prog id", Variant::BStr(u"No.Such.Class"), false},
      {"prog id of a class not provided", Variant::BStr(u"Zerapet.Unprovided"), false},
      {"malformed class id", Variant::BStr(u"{6A2C1B3E-0F4D}"), false},
      {"empty", Variant::BStr(u""), false},
      {"not a string", Variant::I4(1), false},
      {"missing", Variant::Missing(), false},
  };
  for (const NameCase& c : cases) {
    const std::array<Variant, 1> args{c.name};
    Variant result;
    EXPECT_EQ(host_.PageInvoke(u"getCom", args, result), hresult::kOk) << c.label;
    if (c.object) {
      ASSERT_TRUE(result.is(VariantType::kDispatch)) << c.label;
      Variant answer;
      EXPECT_EQ(result.dispatch()->Invoke(u"", {}, answer), hresult::kOk);
      EXPECT_EQ(answer, Variant::I4(1));
    } else {
      EXPECT_EQ(result, Variant::Null()) << c.label;
    }
  }
}

TEST(ScriptClassRegistryTest, CanonicalClassIds) {
  EXPECT_EQ(CanonicalClassId(u"{6a2c1b3e-0f4d-4e5a-9b8c-7d6e5f4a3b2c}"), std::u16string(kClassId));
  EXPECT_FALSE(CanonicalClassId(u"6a2c1b3e-0f4d-4e5a-9b8c-7d6e5f4a3b2c"));
  EXPECT_FALSE(CanonicalClassId(u"{6a2c1b3e-0f4d-4e5a-9b8c+7d6e5f4a3b2c}"));
  EXPECT_FALSE(CanonicalClassId(u"{6a2c1b3e-0f4d-4e5a-9b8c-7d6e5f4a3b2g}"));
  EXPECT_FALSE(ScriptClassRegistry::Instance().Register(
      u"Zerapet.TestObject", [] { return std::make_shared<TestObject>(); }));
}

}  // namespace
}  // namespace Zerapet::UI
