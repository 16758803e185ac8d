// Root names and full registry paths.
#include "tests/registry/registry_test_support.h"

namespace Zerapet::Platform::Testing {
namespace {

TEST(RegistryRootNames, LongAndShortNames) {
  const struct {
    RegistryRoot root;
    const char* long_name;
    const char* short_name;
  } cases[] = {
      {RegistryRoot::kClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
      {RegistryRoot::kCurrentUser, "HKEY_CURRENT_USER", "HKCU"},
      {RegistryRoot::kLocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
      {RegistryRoot::kUsers, "HKEY_USERS", "HKU"},
      {RegistryRoot::kCurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Narrow(RegistryRootName(c.root)), c.long_name);
    EXPECT_EQ(Narrow(RegistryRootShortName(c.root)), c.short_name);
    RegistryRoot parsed = RegistryRoot::kUsers;
    for (const auto& spelling : {Utf8ToUtf16(c.long_name), Utf8ToUtf16(c.short_name)}) {
      std::u16string lower = spelling;
      for (auto& unit : lower) {
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + 0x20);
      }
      for (const auto& text : {spelling, lower}) {
        parsed = RegistryRoot::kUsers;
        ASSERT_TRUE(ParseRegistryRoot(text, parsed)) << Narrow(text);
        EXPECT_EQ(parsed, c.root) << Narrow(text);
      }
    }
  }
}

TEST(RegistryRootNames, UnknownNamesAreRefused) {
  for (const auto* text : {u"", u"HKEY_DYN_DATA", u"HKLMX", u"HKL", u"HKEY_LOCAL_MACHINE\\",
                           u" HKLM", u"HKEY_CURRENT_USER_LOCAL_SETTINGS"}) {
    RegistryRoot root = RegistryRoot::kUsers;
    EXPECT_FALSE(ParseRegistryRoot(text, root)) << Narrow(text);
  }
}

TEST(RegistryRootNames, SplitRegistryPath) {
  const struct {
    std::u16string path;
    bool ok;
    RegistryRoot root;
    std::string subkey;
  } cases[] = {
      {u"HKLM\\Software\\X", true, RegistryRoot::kLocalMachine, "Software\\X"},
      {u"hkey_current_user\\Software", true, RegistryRoot::kCurrentUser, "Software"},
      {u"HKCR", true, RegistryRoot::kClassesRoot, ""},
      {u"HKU\\", true, RegistryRoot::kUsers, ""},
      {u"HKCC\\System\\A\\", true, RegistryRoot::kCurrentConfig, "System\\A\\"},
      {u"Bogus\\Software", false, RegistryRoot::kUsers, ""},
      {u"\\HKLM\\Software", false, RegistryRoot::kUsers, ""},
  };
  for (const auto& c : cases) {
    RegistryRoot root = RegistryRoot::kUsers;
    std::u16string subkey;
    EXPECT_EQ(SplitRegistryPath(c.path, root, subkey), c.ok) << Narrow(c.path);
    if (!c.ok) continue;
    EXPECT_EQ(root, c.root) << Narrow(c.path);
    EXPECT_EQ(Narrow(subkey), c.subkey) << Narrow(c.path);
  }
}

}  // namespace
}  // namespace Zerapet::Platform::Testing
