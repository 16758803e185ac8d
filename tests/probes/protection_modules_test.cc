#include "probes/protection_modules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/environment_root.h"
#include "platform/shared_library.h"
#include "tests/support/run_process.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::System {
namespace {

namespace fs = std::filesystem;

// A machine (Windows 7 64-bit, the program a 32-bit process) with places
// for the modules, and the probe program started on it.
class ProtectionModulesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto root = Platform::EnvironmentRoot::Create(dir_ / "root", {"win7-sp1-x64", false}, &error);
    ASSERT_NE(root, nullptr) << error;
    common_files_ = *root->MapPath(root->environment().Expand(u"%CommonProgramFiles%"));
  }

  // Where the assistant looks first: %CommonProgramFiles%\Zerapet\...
  fs::path ScreenProtectionPlace(const std::string& file = "Quillet.so") {
    return common_files_ / "Zerapet" / "Assistant" / file;
  }
  fs::path TrojanScanPlace() { return common_files_ / "Zerapet" / "Helvory" / "Marnock.so"; }

  static void Install(const fs::path& module, const fs::path& place) {
    fs::create_directories(place.parent_path());
    fs::copy_file(module, place, fs::copy_options::overwrite_existing);
  }

  // Runs the probe; its bindings and the order in which modules were
  // released at its exit.
  std::string Run(std::string& unloads) {
    const auto log = dir_ / "unloads.txt";
    fs::remove(log);
    Testing::ScopedVariable variable("VLM_TEST_UNLOAD_LOG", log.c_str());
    const auto result = Testing::RunProcess(PROTECTION_MODULES_PROBE, {(dir_ / "root").string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    unloads = fs::exists(log) ? Testing::ReadFile(log) : "";
    return result.out;
  }

  Testing::TempDir dir_;
  fs::path common_files_;
};

TEST_F(ProtectionModulesTest, WithoutModulesTheProgramRunsOn) {
  std::string unloads;
  EXPECT_EQ(Run(unloads), "screen 000\ntrojan 00000\n");
  EXPECT_EQ(unloads, "");
}

TEST_F(ProtectionModulesTest, LoadsBothResolvesTheirEntriesAndReleasesInReverseOrder) {
  Install(QUILLET_MODULE, ScreenProtectionPlace());
  Install(MARNOCK_MODULE, TrojanScanPlace());
  std::string unloads;
  EXPECT_EQ(Run(unloads), "screen 111\ntrojan 11111\n");
  // Trojan scan loaded first, so released last.
  EXPECT_EQ(unloads, "Quillet\nMarnock\n");
}

TEST_F(ProtectionModulesTest, AMissingExportLeavesOnlyItsAddressEmpty) {
  Install(QUILLET_PARTIAL_MODULE, ScreenProtectionPlace("libQuillet.so"));
  std::string unloads;
  EXPECT_EQ(Run(unloads), "screen 110\ntrojan 00000\n");
  EXPECT_EQ(unloads, "Quillet without IsProtectOn\n");
}

TEST_F(ProtectionModulesTest, AFileThatIsNotALibraryIsPassedOver) {
  Testing::WriteFile(ScreenProtectionPlace(), "MZ this is no library\n");
  Testing::WriteFile(TrojanScanPlace(), "");
  std::string unloads;
  EXPECT_EQ(Run(unloads), "screen 000\ntrojan 00000\n");
}

// Not under the common program files folder (or not loadable there): the
// modules are taken from the library search path.
TEST_F(ProtectionModulesTest, FallsBackToTheLibrarySearchPath) {
  Testing::WriteFile(ScreenProtectionPlace(), "not a library");
  const auto search = dir_ / "lib";
  Install(QUILLET_MODULE, search / "Quillet.so");
  Install(MARNOCK_MODULE, search / "Helvory" / "libMarnock.so");
  Testing::ScopedVariable path("LD_LIBRARY_PATH", search.c_str());
  std::string unloads;
  EXPECT_EQ(Run(unloads), "screen 111\ntrojan 11111\n");
  EXPECT_EQ(unloads, "Quillet\nMarnock\n");
}

TEST(SharedLibraryCandidatesTest, RelativeWindowsPathsStayBelowTheirFolders) {
  Testing::TempDir dir;
  Testing::ScopedVariable path("LD_LIBRARY_PATH", (dir.path().string() + "::/nowhere").c_str());
  const auto candidates = Platform::SharedLibraryCandidates(u"Helvory\\Marnock.dll");
  ASSERT_EQ(candidates.size(), 6u);  // program folder, then the two path folders
  EXPECT_EQ(candidates[2], dir.path() / "Helvory" / "Marnock.so");
  EXPECT_EQ(candidates[3], dir.path() / "Helvory" / "libMarnock.so");
  EXPECT_EQ(candidates[5], fs::path("/nowhere/Helvory/libMarnock.so"));
  for (const auto* name :
       {u"..\\Marnock.dll", u"Helvory\\..\\..\\x.dll", u"\\Marnock.dll", u"a\\\\Marnock.dll"}) {
    EXPECT_TRUE(Platform::SharedLibraryCandidates(name).empty()) << Utf16ToUtf8(name);
  }
  EXPECT_EQ(Platform::SharedLibraryFileCandidates("/x/Quillet.DLL"),
            (std::vector<fs::path>{"/x/Quillet.so", "/x/libQuillet.so"}));
}

}  // namespace
}  // namespace Zerapet::System
