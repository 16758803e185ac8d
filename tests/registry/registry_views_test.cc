// The predefined keys that stand for others (HKCU, HKCC, the merged HKCR)
// and the 32- and 64-bit views of WOW64.
#include "tests/registry/registry_test_support.h"

namespace Zerapet::Platform::Testing {
namespace {

constexpr std::uint32_t k64 = reg_access::kWow64_64Key;
constexpr std::uint32_t k32 = reg_access::kWow64_32Key;

using RegistryRootsTest = RegistryFixture;

TEST_F(RegistryRootsTest, CurrentUserIsTheUsersSidUnderUsers) {
  registry_.reset();
  Registry::Options options;
  options.user_sid = u"S-1-5-21-11-22-33-1001";
  registry_ = OpenRegistry(options);
  RegistryKey key = Create(RegistryRoot::kCurrentUser, u"Software\\Zerapet\\App\\Settings");
  ASSERT_EQ(key.SetDword(u"Width", 800), Win32Error::kSuccess);
  EXPECT_EQ(Narrow(key.path()),
            "HKEY_USERS\\S-1-5-21-11-22-33-1001\\Software\\Zerapet\\App\\Settings");
  RegistryKey same;
  ASSERT_EQ(
      registry_->OpenKey(RegistryRoot::kUsers,
                         u"s-1-5-21-11-22-33-1001\\software\\zerapet\\app\\settings", 0, same),
      Win32Error::kSuccess);
  RegistryValue value;
  EXPECT_EQ(same.GetValue(u"width", value), Win32Error::kSuccess);
}

TEST_F(RegistryRootsTest, CurrentUserRootIsMadeOnFirstUse) {
  RegistryKey users;
  ASSERT_EQ(registry_->OpenKey(RegistryRoot::kUsers, u"", 0, users), Win32Error::kSuccess);
  EXPECT_TRUE(SubkeyNames(users).empty());
  RegistryKey user;
  ASSERT_EQ(registry_->OpenKey(RegistryRoot::kCurrentUser, u"", 0, user), Win32Error::kSuccess);
  EXPECT_EQ(SubkeyNames(users), std::vector<std::string>{"S-1-5-21-0-0-0-1000"});
  EXPECT_EQ(Narrow(user.path()), "HKEY_USERS\\S-1-5-21-0-0-0-1000");
}

TEST_F(RegistryRootsTest, CurrentConfigIsTheCurrentHardwareProfile) {
  RegistryKey key = Create(RegistryRoot::kCurrentConfig, u"Software\\Fonts");
  EXPECT_EQ(Narrow(key.path()),
            "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\Software"
            "\\Fonts");
  RegistryKey root;
  ASSERT_EQ(registry_->OpenKey(RegistryRoot::kCurrentConfig, u"", 0, root), Win32Error::kSuccess);
  EXPECT_EQ(SubkeyNames(root), std::vector<std::string>{"Software"});
}

TEST_F(RegistryRootsTest, GetUserOrMachineValueFallsBackToTheMachine) {
  const std::u16string subkey = u"Software\\Microsoft\\Internet Explorer\\BrowserEmulation";
  RegistryValue value;
  EXPECT_EQ(registry_->GetUserOrMachineValue(subkey, u"Mode", value), Win32Error::kFileNotFound);

  // In this process's (32-bit) view, as the fallback reads it.
  RegistryKey machine = Create(RegistryRoot::kLocalMachine, subkey);
  ASSERT_EQ(machine.SetDword(u"Mode", 1), Win32Error::kSuccess);
  ASSERT_EQ(registry_->GetUserOrMachineValue(subkey, u"Mode", value), Win32Error::kSuccess)
      << "no user key";
  EXPECT_EQ(value.data[0], 1);

  RegistryKey user = Create(RegistryRoot::kCurrentUser, subkey);
  ASSERT_EQ(user.SetDword(u"Other", 5), Win32Error::kSuccess);
  ASSERT_EQ(registry_->GetUserOrMachineValue(subkey, u"mode", value), Win32Error::kSuccess)
      << "user key without the value";
  EXPECT_EQ(value.data[0], 1);

  EXPECT_EQ(Narrow(machine.path()),
            "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Internet "
            "Explorer\\BrowserEmulation");
  ASSERT_EQ(user.SetDword(u"Mode", 2), Win32Error::kSuccess);
  ASSERT_EQ(registry_->GetUserOrMachineValue(subkey, u"Mode", value), Win32Error::kSuccess);
  EXPECT_EQ(value.data[0], 2);
  EXPECT_EQ(registry_->GetUserOrMachineValue(subkey, u"Nowhere", value), Win32Error::kFileNotFound);
}

// HKEY_CLASSES_ROOT over a user's and the machine's classes (64-bit view).
class RegistryClassesRootTest : public RegistryFixture {
 protected:
  void SetUp() override {
    Create(RegistryRoot::kLocalMachine, u"SOFTWARE\\Classes\\.txt", k64).SetString(u"", u"txtfile");
    Create(RegistryRoot::kLocalMachine, u"SOFTWARE\\Classes\\txtfile\\shell", k64);
    Create(RegistryRoot::kLocalMachine, u"SOFTWARE\\Classes\\Both\\MachineChild", k64)
        .SetString(u"", u"machine");
    Create(RegistryRoot::kCurrentUser, u"Software\\Classes\\.TXT").SetString(u"", u"userfile");
    Create(RegistryRoot::kCurrentUser, u"Software\\Classes\\both\\UserChild")
        .SetString(u"", u"user");
    Create(RegistryRoot::kCurrentUser, u"Software\\Classes\\UserOnly");
  }
  std::string Default(const RegistryKey& key) {
    RegistryValue value;
    if (key.GetValue(u"", value) != Win32Error::kSuccess) return "<none>";
    return Narrow(std::u16string(reinterpret_cast<const char16_t*>(value.data.data()),
                                 value.data.size() / 2 - 1));
  }
  RegistryKey Open(std::u16string_view path) {
    RegistryKey key;
    EXPECT_EQ(registry_->OpenKey(RegistryRoot::kClassesRoot, path, k64, key), Win32Error::kSuccess)
        << Narrow(path);
    return key;
  }
};

TEST_F(RegistryClassesRootTest, OpenFindsTheUserKeyFirst) {
  const struct {
    std::u16string path;
    std::string physical;
    std::string value;
  } cases[] = {
      {u".txt", "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Classes\\.TXT", "userfile"},
      {u"txtfile", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\txtfile", "<none>"},
      {u"BOTH", "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Classes\\both", "<none>"},
      {u"Both\\MachineChild", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Both\\MachineChild",
       "machine"},
      {u"Both\\UserChild", "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Classes\\both\\UserChild",
       "user"},
  };
  for (const auto& c : cases) {
    RegistryKey key = Open(c.path);
    EXPECT_EQ(Narrow(key.path()), c.physical);
    EXPECT_EQ(Default(key), c.value) << Narrow(c.path);
  }
  RegistryKey missing;
  EXPECT_EQ(registry_->OpenKey(RegistryRoot::kClassesRoot, u"Nothing", 0, missing),
            Win32Error::kFileNotFound);
}

TEST_F(RegistryClassesRootTest, EnumerationIsTheSortedUnion) {
  RegistryKey root = Open(u"");
  EXPECT_EQ(SubkeyNames(root), (std::vector<std::string>{".TXT", "both", "txtfile", "UserOnly"}));
  RegistryKeyInfo info;
  ASSERT_EQ(root.QueryInfo(info), Win32Error::kSuccess);
  EXPECT_EQ(info.subkey_count, 4u);
  EXPECT_EQ(info.max_subkey_name_length, 8u);

  RegistryKey both = Open(u"Both");
  EXPECT_EQ(SubkeyNames(both), (std::vector<std::string>{"MachineChild", "UserChild"}));
  // A relative open from the merged key reaches the machine's subkey.
  RegistryKey child;
  ASSERT_EQ(registry_->OpenKey(both, u"MachineChild", 0, child), Win32Error::kSuccess);
  EXPECT_EQ(Default(child), "machine");
}

TEST_F(RegistryClassesRootTest, WritesGoWhereTheKeyWasFound) {
  RegistryKey user_key = Open(u".txt");
  ASSERT_EQ(user_key.SetString(u"Content Type", u"text/plain"), Win32Error::kSuccess);
  RegistryValue value;
  EXPECT_EQ(Create(RegistryRoot::kCurrentUser, u"Software\\Classes\\.txt")
                .GetValue(u"Content Type", value),
            Win32Error::kSuccess);
  EXPECT_EQ(Create(RegistryRoot::kLocalMachine, u"SOFTWARE\\Classes\\.txt", k64)
                .GetValue(u"Content Type", value),
            Win32Error::kFileNotFound);

  RegistryKey machine_key = Open(u"txtfile");
  ASSERT_EQ(machine_key.SetDword(u"EditFlags", 0), Win32Error::kSuccess);
  EXPECT_EQ(Create(RegistryRoot::kLocalMachine, u"SOFTWARE\\Classes\\txtfile", k64)
                .GetValue(u"EditFlags", value),
            Win32Error::kSuccess);
}

TEST_F(RegistryClassesRootTest, NewKeysGoToTheMachineUnlessTheParentIsTheUsers) {
  const struct {
    std::u16string path;
    std::string physical;
  } cases[] = {
      {u"NewProgId\\shell\\open", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\NewProgId\\shell\\open"},
      {u"txtfile\\DefaultIcon", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\txtfile\\DefaultIcon"},
      {u"UserOnly\\Sub\\Deeper",
       "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Classes\\UserOnly\\Sub\\Deeper"},
      {u"Both\\NewChild", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Both\\NewChild"},
      {u"Both\\UserChild\\New",
       "HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Classes\\both\\UserChild\\New"},
  };
  for (const auto& c : cases) {
    RegistryKey key;
    bool created = false;
    ASSERT_EQ(registry_->CreateKey(RegistryRoot::kClassesRoot, c.path, k64, key, &created),
              Win32Error::kSuccess);
    EXPECT_TRUE(created) << Narrow(c.path);
    EXPECT_EQ(Narrow(key.path()), c.physical);
  }
}

TEST_F(RegistryClassesRootTest, DeleteRemovesTheUserKeyFirst) {
  RegistryKey root = Open(u"");
  EXPECT_EQ(root.DeleteTree(u".txt"), Win32Error::kSuccess);
  EXPECT_EQ(Default(Open(u".txt")), "txtfile") << "the machine's key shows through";
  EXPECT_EQ(root.DeleteSubKey(u".txt", k64), Win32Error::kSuccess);
  RegistryKey gone;
  EXPECT_EQ(registry_->OpenKey(RegistryRoot::kClassesRoot, u".txt", k64, gone),
            Win32Error::kFileNotFound);
}

TEST_F(RegistryRootsTest, ClassesRootOfAnEmptyRegistryOpens) {
  RegistryKey root;
  ASSERT_EQ(registry_->OpenKey(RegistryRoot::kClassesRoot, u"", reg_access::kRead, root),
            Win32Error::kSuccess);
  EXPECT_EQ(Narrow(root.path()), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes");
}

// Where a key created in a view lands.
struct ViewCase {
  const char* name;
  bool machine_is_64bit;
  bool process_is_32bit;
  std::uint32_t access;
  RegistryRoot root;
  std::u16string path;
  std::string physical;  // with the default SID for HKCU
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class RegistryWow64Test : public RegistryFixture, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(RegistryWow64Test, KeysLandInTheirView) {
  const ViewCase& c = GetParam();
  registry_.reset();
  Registry::Options options;
  options.machine_is_64bit = c.machine_is_64bit;
  options.process_is_32bit = c.process_is_32bit;
  registry_ = OpenRegistry(options);
  RegistryKey key = Create(c.root, c.path, c.access);
  EXPECT_EQ(Narrow(key.path()), c.physical);
  ASSERT_EQ(key.SetDword(u"Marker", 1), Win32Error::kSuccess);
  // The same logical path opens the same key in the same view.
  RegistryKey again;
  ASSERT_EQ(registry_->OpenKey(c.root, c.path, c.access, again), Win32Error::kSuccess);
  EXPECT_EQ(again.path(), key.path());
}

const std::string kSid = "HKEY_USERS\\S-1-5-21-0-0-0-1000";

INSTANTIATE_TEST_SUITE_P(
    Views, RegistryWow64Test,
    ::testing::Values(
        ViewCase{"Process32Redirected", true, true, 0, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Vendor\\App",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Vendor\\App"},
        ViewCase{"Process32With64Flag", true, true, k64, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Vendor\\App", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App"},
        ViewCase{"Process64Default", true, false, 0, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Vendor\\App", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App"},
        ViewCase{"Process64With32Flag", true, false, k32, RegistryRoot::kLocalMachine,
                 u"Software\\Vendor", "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Vendor"},
        ViewCase{"Machine32IgnoresFlags", false, true, k32, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Vendor", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor"},
        ViewCase{"Machine32IgnoresBothFlags", false, true, k32 | k64, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Vendor", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor"},
        ViewCase{"SoftwareItselfShared", true, true, 0, RegistryRoot::kLocalMachine, u"SOFTWARE",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE"},
        ViewCase{"SystemNotRedirected", true, true, 0, RegistryRoot::kLocalMachine,
                 u"SYSTEM\\CurrentControlSet\\Services\\X",
                 "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\X"},
        ViewCase{"WowNodeNotRedirectedAgain", true, true, 0, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\wow6432node\\Vendor",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\wow6432node\\Vendor"},
        ViewCase{"SharedAppPaths", true, true, 0, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\x.exe",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths"
                 "\\x.exe"},
        ViewCase{"SharedPoliciesAnyCase", true, true, 0, RegistryRoot::kLocalMachine,
                 u"software\\policies\\Microsoft\\Internet Explorer",
                 "HKEY_LOCAL_MACHINE\\software\\policies\\Microsoft\\Internet Explorer"},
        ViewCase{"SharedTimeZones", true, true, 0, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones\\China",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time "
                 "Zones\\China"},
        ViewCase{"SharedCalaisReaders", true, true, 0, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Microsoft\\Cryptography\\Calais\\Readers",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\Calais\\Readers"},
        ViewCase{"ParentOfSharedIsRedirected", true, true, 0, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Microsoft\\Cryptography\\Calais",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Cryptography\\Calais"},
        ViewCase{"SimilarNameIsRedirected", true, true, 0, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Microsoft\\OLEX",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\OLEX"},
        ViewCase{"UninstallIsRedirected", true, true, 0, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion"
                 "\\Uninstall\\App"},
        ViewCase{"ClassesShared", true, true, 0, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Classes\\.txt", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.txt"},
        ViewCase{"ClassesClsidRedirected", true, true, 0, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Classes\\CLSID\\{1}",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\CLSID\\{1}"},
        ViewCase{"ClassesMediaTypeRedirected", true, true, 0, RegistryRoot::kLocalMachine,
                 u"SOFTWARE\\Classes\\Media Type\\x",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\Media Type\\x"},
        ViewCase{"ClassesRootClsid", true, true, 0, RegistryRoot::kClassesRoot,
                 u"CLSID\\{2}\\InprocServer32",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\CLSID\\{2}"
                 "\\InprocServer32"},
        ViewCase{"ClassesRootClsid64", true, true, k64, RegistryRoot::kClassesRoot, u"CLSID\\{2}",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{2}"},
        ViewCase{"ClassesRootInterface", true, true, 0, RegistryRoot::kClassesRoot,
                 u"Interface\\{3}",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Wow6432Node\\Interface\\{3}"},
        ViewCase{"ClassesRootAppIdShared", true, true, 0, RegistryRoot::kClassesRoot, u"AppID\\{4}",
                 "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\AppID\\{4}"},
        ViewCase{"CurrentUserSoftwareShared", true, true, 0, RegistryRoot::kCurrentUser,
                 u"Software\\Vendor", kSid + "\\Software\\Vendor"},
        ViewCase{"CurrentUserClassesClsid", true, true, 0, RegistryRoot::kCurrentUser,
                 u"Software\\Classes\\CLSID\\{5}",
                 kSid + "\\Software\\Classes\\Wow6432Node\\CLSID\\{5}"},
        ViewCase{"UsersClassesClsid", true, true, 0, RegistryRoot::kUsers,
                 u"S-1-5-21-0-0-0-1000\\Software\\Classes\\DirectShow\\x",
                 kSid + "\\Software\\Classes\\Wow6432Node\\DirectShow\\x"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(RegistryFixture, AHandleKeepsItsView) {
  // Default options: a 32-bit process on a 64-bit machine.
  RegistryKey software32;
  ASSERT_EQ(registry_->OpenKey(RegistryRoot::kLocalMachine, u"", 0, software32),
            Win32Error::kSuccess);
  RegistryKey created;
  ASSERT_EQ(registry_->CreateKey(software32, u"SOFTWARE\\Vendor", 0, created),
            Win32Error::kSuccess);
  EXPECT_EQ(Narrow(created.path()), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Vendor");

  RegistryKey software64;
  ASSERT_EQ(registry_->OpenKey(RegistryRoot::kLocalMachine, u"SOFTWARE", k64, software64),
            Win32Error::kSuccess);
  ASSERT_EQ(registry_->CreateKey(software64, u"Vendor", 0, created), Win32Error::kSuccess);
  EXPECT_EQ(Narrow(created.path()), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor");
  // A flag on the relative call chooses for that call.
  ASSERT_EQ(registry_->OpenKey(software64, u"Vendor", k32, created), Win32Error::kSuccess);
  EXPECT_EQ(Narrow(created.path()), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Vendor");
  // Deleting through a view deletes that view's key only.
  EXPECT_EQ(software64.DeleteSubKey(u"Vendor", k32), Win32Error::kSuccess);
  EXPECT_EQ(PhysicalPath(RegistryRoot::kLocalMachine, u"SOFTWARE\\Vendor", k64),
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor");
  EXPECT_EQ(PhysicalPath(RegistryRoot::kLocalMachine, u"SOFTWARE\\Vendor", k32), "");
}

TEST_F(RegistryFixture, BothViewFlagsAreInvalid) {
  RegistryKey key;
  EXPECT_EQ(registry_->CreateKey(RegistryRoot::kLocalMachine, u"SOFTWARE\\X", k32 | k64, key),
            Win32Error::kInvalidParameter);
}

}  // namespace
}  // namespace Zerapet::Platform::Testing
