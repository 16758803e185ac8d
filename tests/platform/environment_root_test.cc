#include "platform/environment_root.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/utf.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Platform {
namespace {

using Testing::TempDir;

std::unique_ptr<EnvironmentRoot> MakeRoot(const std::filesystem::path& dir,
                                          const std::string& profile = {}) {
  std::string error;
  auto root = EnvironmentRoot::Create(dir, CreateOptions{profile, false}, &error);
  EXPECT_NE(root, nullptr) << error;
  return root;
}

std::string Var(const EnvironmentRoot& root, std::u16string_view name) {
  const auto value = root.environment().Get(name);
  return value ? Utf16ToUtf8(*value) : "<unset>";
}

TEST(EnvironmentRootTest, DefaultProfileIsChineseWindows7x64WithA32BitProcess) {
  TempDir dir;
  const auto root = MakeRoot(dir.path());
  ASSERT_NE(root, nullptr);
  const MachineSettings& s = root->settings();
  EXPECT_EQ(s.profile, "win7-sp1-x64");
  EXPECT_TRUE(s.machine_is_64bit);
  EXPECT_TRUE(s.process_is_32bit);
  EXPECT_EQ(s.ansi_code_page, 936u);
  EXPECT_TRUE(s.user_sid.starts_with("S-1-5-21-"));
  EXPECT_FALSE(s.computer_name.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "drive_c/Windows/System32/drivers/etc/hosts"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "drive_c/Windows/System32/drivers/etc/hosts"));
}

TEST(EnvironmentRootTest, StandardVariablesComeFromTheRegistry) {
  TempDir dir;
  const auto root = MakeRoot(dir.path());
  ASSERT_NE(root, nullptr);
  const std::string user = "C:\\Users\\" + root->settings().user_name;
  const std::pair<std::u16string_view, std::string> expected[] = {
      {u"windir", "C:\\Windows"},
      {u"SystemRoot", "C:\\Windows"},
      {u"SystemDrive", "C:"},
      {u"ProgramFiles", "C:\\Program Files (x86)"},  // a WOW64 process sees the x86 folder
      {u"ProgramFiles(x86)", "C:\\Program Files (x86)"},
      {u"ProgramW6432", "C:\\Program Files"},
      {u"CommonProgramFiles", "C:\\Program Files (x86)\\Common Files"},
      {u"ProgramData", "C:\\ProgramData"},
      {u"ALLUSERSPROFILE", "C:\\ProgramData"},
      {u"USERPROFILE", user},
      {u"APPDATA", user + "\\AppData\\Roaming"},
      {u"LOCALAPPDATA", user + "\\AppData\\Local"},
      {u"TEMP", user + "\\AppData\\Local\\Temp"},  // the user's value wins over the system's
      {u"TMP", user + "\\AppData\\Local\\Temp"},
      {u"ComSpec", "C:\\Windows\\system32\\cmd.exe"},
      {u"PROCESSOR_ARCHITECTURE", "x86"},
      {u"PROCESSOR_ARCHITEW6432", "AMD64"},
      {u"USERNAME", root->settings().user_name},
  };
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(Var(*root, name), value) << Utf16ToUtf8(name);
  }
}

TEST(EnvironmentRootTest, WindowsXpProfileUsesItsOwnFolders) {
  TempDir dir;
  const auto root = MakeRoot(dir.path(), "xp-sp3-x86");
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(root->settings().machine_is_64bit);
  const std::string user = "C:\\Documents and Settings\\" + root->settings().user_name;
  EXPECT_EQ(Var(*root, u"ProgramFiles"), "C:\\Program Files");
  EXPECT_EQ(Var(*root, u"ProgramFiles(x86)"), "<unset>");
  EXPECT_EQ(Var(*root, u"windir"), "C:\\WINDOWS");
  EXPECT_EQ(Var(*root, u"ALLUSERSPROFILE"), "C:\\Documents and Settings\\All Users");
  EXPECT_EQ(Var(*root, u"APPDATA"), user + "\\Application Data");
  EXPECT_EQ(Var(*root, u"TEMP"), user + "\\Local Settings\\Temp");
  EXPECT_EQ(Var(*root, u"PROCESSOR_ARCHITECTURE"), "x86");
  EXPECT_EQ(Var(*root, u"PROCESSOR_ARCHITEW6432"), "<unset>");
}

TEST(EnvironmentRootTest, FolderVariablesNameFoldersThatExist) {
  for (const std::string profile : {"win7-sp1-x64", "xp-sp3-x86"}) {
    TempDir dir;
    const auto root = MakeRoot(dir.path(), profile);
    ASSERT_NE(root, nullptr);
    for (const std::u16string_view name :
         {u"windir", u"ProgramFiles", u"CommonProgramFiles", u"ALLUSERSPROFILE", u"USERPROFILE",
          u"APPDATA", u"TEMP"}) {
      const auto host = root->MapPath(*root->environment().Get(name));
      ASSERT_TRUE(host.has_value());
      EXPECT_TRUE(std::filesystem::is_directory(*host)) << profile << " " << host->string();
    }
  }
}

TEST(EnvironmentRootTest, ReopenedRootIsTheSameMachine) {
  TempDir dir;
  std::string sid;
  {
    const auto root = MakeRoot(dir.path());
    ASSERT_NE(root, nullptr);
    sid = root->settings().user_sid;
    RegistryKey key;
    ASSERT_EQ(root->registry().CreateKey(RegistryRoot::kCurrentUser, u"Software\\Test",
                                         reg_access::kAllAccess, key),
              Win32Error::kSuccess);
    ASSERT_EQ(key.SetDword(u"kept", 7), Win32Error::kSuccess);
  }
  std::string error;
  const auto reopened = EnvironmentRoot::OpenOrCreate(dir.path(), {}, &error);
  ASSERT_NE(reopened, nullptr) << error;
  EXPECT_EQ(reopened->settings().user_sid, sid);
  RegistryKey key;
  ASSERT_EQ(reopened->registry().OpenKey(RegistryRoot::kCurrentUser, u"Software\\Test",
                                         reg_access::kRead, key),
            Win32Error::kSuccess);
  RegistryValue value;
  EXPECT_EQ(key.GetValue(u"kept", value), Win32Error::kSuccess);

  EXPECT_EQ(EnvironmentRoot::Create(dir.path(), {}, &error), nullptr);
  EXPECT_NE(error.find("already holds"), std::string::npos) << error;
}

TEST(EnvironmentRootTest, MissingDamagedOrUnknownRootsGiveClearErrors) {
  TempDir dir;
  std::string error;
  EXPECT_EQ(EnvironmentRoot::Open(dir.path(), &error), nullptr);
  EXPECT_NE(error.find("holds no environment root"), std::string::npos) << error;

  EXPECT_EQ(EnvironmentRoot::Create(dir / "new", CreateOptions{"windows-95", false}, &error),
            nullptr);
  EXPECT_NE(error.find("unknown machine profile"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir / "new" / "machine.json"));

  Testing::WriteFile(dir / "bad" / "machine.json", "{not json");
  EXPECT_EQ(EnvironmentRoot::Open(dir / "bad", &error), nullptr);
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  EXPECT_EQ(Testing::ReadFile(dir / "bad" / "machine.json"), "{not json");  // left as it was
}

TEST(EnvironmentRootTest, RootForTheRealMachineLinksTheSystemHostsFile) {
  TempDir dir;
  std::string error;
  const auto root = EnvironmentRoot::Create(dir.path(), CreateOptions{"", true}, &error);
  ASSERT_NE(root, nullptr) << error;
  const auto hosts = root->MapPath(u"C:\\WINDOWS\\system32\\DRIVERS\\etc\\hosts");
  ASSERT_TRUE(hosts.has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(*hosts));
  EXPECT_EQ(std::filesystem::read_symlink(*hosts), "/etc/hosts");
}

// What a root is filled with lands before it counts as made: a filling
// that fails leaves a half-made root, which the next creation makes again.
TEST(EnvironmentRootTest, AFillingThatFailsLeavesNoFinishedRoot) {
  TempDir dir;
  std::string error;
  const auto fails = [](EnvironmentRoot& root, std::string* why) {
    RegistryKey key;
    EXPECT_EQ(root.registry().CreateKey(RegistryRoot::kCurrentUser, u"Software\\Filled",
                                        reg_access::kAllAccess, key),
              Win32Error::kSuccess);
    // The profile is there to build on.
    EXPECT_EQ(root.settings().profile, "win7-sp1-x64");
    *why = "the filling failed";
    return false;
  };
  EXPECT_EQ(EnvironmentRoot::Create(dir.path(), {}, &error, fails), nullptr);
  EXPECT_EQ(error, "the filling failed");
  EXPECT_FALSE(std::filesystem::exists(dir / "machine.json"));
  EXPECT_EQ(EnvironmentRoot::Open(dir.path(), &error), nullptr);

  const auto filled = [](EnvironmentRoot& root, std::string*) {
    RegistryKey key;
    return root.registry().CreateKey(RegistryRoot::kLocalMachine,
                                     u"SYSTEM\\CurrentControlSet\\Control\\Session "
                                     u"Manager\\Environment",
                                     reg_access::kAllAccess, key) == Win32Error::kSuccess &&
           key.SetString(u"VELMORA_FILLED", u"yes") == Win32Error::kSuccess;
  };
  const auto root = EnvironmentRoot::Create(dir.path(), {}, &error, filled);
  ASSERT_NE(root, nullptr) << error;
  // The environment is built from what was filled in.
  EXPECT_EQ(Var(*root, u"VELMORA_FILLED"), "yes");
  RegistryKey key;
  EXPECT_EQ(root->registry().OpenKey(RegistryRoot::kCurrentUser, u"Software\\Filled",
                                     reg_access::kRead, key),
            Win32Error::kFileNotFound);
  EXPECT_NE(EnvironmentRoot::Open(dir.path(), &error), nullptr) << error;
}

std::unique_ptr<EnvironmentRoot> OpenOrCreate(const std::filesystem::path& dir,
                                              std::string& error) {
  return EnvironmentRoot::OpenOrCreate(dir, CreateOptions{}, &error);
}

// A folder holding a registry.db but no machine.json is not a half-made root
// of ours unless our marker says so: whatever it is, it is left untouched.
TEST(EnvironmentRootTest, ForeignRegistryFileIsNeverTouched) {
  TempDir dir;
  const auto database = dir / "registry.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE mine(x); INSERT INTO mine VALUES(42);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  const std::string before = Testing::ReadFile(database);
  std::string error;
  EXPECT_EQ(OpenOrCreate(dir.path(), error), nullptr);
  EXPECT_NE(error.find(database.string()), std::string::npos) << error;
  EXPECT_EQ(EnvironmentRoot::Create(dir.path(), {}, &error), nullptr);
  EXPECT_EQ(Testing::ReadFile(database), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "machine.json"));
}

// A creation that fails half way leaves a root that the next attempt
// discards and makes again.
TEST(EnvironmentRootTest, HalfMadeRootIsMadeAgain) {
  TempDir dir;
  TempDir outside;
  std::filesystem::create_directories(dir / "drive_c");
  std::filesystem::create_directory_symlink(outside.path(), dir / "drive_c" / "Windows");
  std::string error;
  EXPECT_EQ(OpenOrCreate(dir.path(), error), nullptr);
  ASSERT_TRUE(std::filesystem::exists(dir / "registry.db"));
  EXPECT_FALSE(std::filesystem::exists(dir / "machine.json"));

  std::filesystem::remove(dir / "drive_c" / "Windows");
  const auto root = OpenOrCreate(dir.path(), error);
  ASSERT_NE(root, nullptr) << error;
  EXPECT_EQ(root->settings().profile, "win7-sp1-x64");
  // Only the marker's own root is made again: once finished it is opened.
  EXPECT_NE(OpenOrCreate(dir.path(), error), nullptr) << error;
}

// Links planted in a root folder before it is made send no write outside
// it: the creation fails and the link's target is as it was.
TEST(EnvironmentRootTest, CreationFollowsNoPlantedLink) {
  struct Plant {
    const char* name;
    std::filesystem::path link;  // below the root
    bool folder;                 // the link leads to a folder, else to a file
  };
  const Plant plants[] = {
      {"hosts file", "drive_c/Windows/System32/drivers/etc/hosts", false},
      {"program folder", "drive_c/Program Files", true},
      {"settings file", "machine.json", false},
      {"registry database", "registry.db", false},
  };
  for (const Plant& plant : plants) {
    TempDir dir;
    TempDir outside;
    const auto target = plant.folder ? outside.path() : outside / "target";
    if (!plant.folder) Testing::WriteFile(target, "outside");
    std::filesystem::create_directories((dir / plant.link).parent_path());
    std::filesystem::create_symlink(target, dir / plant.link);
    std::string error;
    EXPECT_EQ(EnvironmentRoot::Create(dir.path(), {}, &error), nullptr) << plant.name;
    if (plant.folder) {
      EXPECT_TRUE(std::filesystem::is_empty(outside.path())) << plant.name;
    } else {
      EXPECT_EQ(Testing::ReadFile(target), "outside") << plant.name;
    }
  }
  // A dangling link makes no file where it leads.
  TempDir dir;
  TempDir outside;
  std::filesystem::create_symlink(outside / "made", dir / "machine.json");
  std::string error;
  EXPECT_EQ(EnvironmentRoot::Create(dir.path(), {}, &error), nullptr);
  EXPECT_FALSE(std::filesystem::exists(outside / "made"));
}

TEST(EnvironmentRootTest, RootFolderWritableByOthersIsRefused) {
  TempDir dir;
  std::filesystem::create_directory(dir / "root");
  ASSERT_EQ(chmod((dir / "root").c_str(), 0775), 0);
  std::string error;
  EXPECT_EQ(EnvironmentRoot::Create(dir / "root", {}, &error), nullptr);
  EXPECT_NE(error.find("other"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(dir / "root" / "registry.db"));

  ASSERT_EQ(chmod((dir / "root").c_str(), 0755), 0);
  ASSERT_NE(MakeRoot(dir / "root"), nullptr);
  ASSERT_EQ(chmod((dir / "root").c_str(), 0757), 0);
  EXPECT_EQ(EnvironmentRoot::Open(dir / "root", &error), nullptr);
  EXPECT_NE(error.find("other"), std::string::npos) << error;

  // A folder that the creation makes itself is closed to others' writes
  // whatever the umask.
  const mode_t saved = umask(002);
  const auto made = EnvironmentRoot::Create(dir / "made", {}, &error);
  umask(saved);
  EXPECT_NE(made, nullptr) << error;

  // Root may work on another user's root that only its owner can write.
  if (geteuid() == 0) {
    ASSERT_EQ(chmod((dir / "root").c_str(), 0755), 0);
    ASSERT_EQ(chown((dir / "root").c_str(), 65534, 65534), 0);
    EXPECT_NE(EnvironmentRoot::Open(dir / "root", &error), nullptr) << error;
  }
}

}  // namespace
}  // namespace Zerapet::Platform
