#include "probes/resolve_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "common/error_codes.h"
#include "common/utf.h"
#include "platform/file_io.h"
#include "platform/fs_redirection.h"
#include "platform/pe_image_writer.h"
#include "probes/os_version.h"
#include "probes/pe_exports.h"
#include "probes/wow64.h"
#include "tests/probes/machine_fixture.h"

namespace Zerapet::System {
namespace {

// Which system functions each emulated Windows offers.
struct ExportCase {
  std::string profile;
  bool product_info;  // GetProductInfo: Vista and later
  bool wow64_query;   // IsWow64Process: XP SP2 and later
  bool redirection;   // Wow64DisableWow64FsRedirection: the 64-bit generation
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.profile; }

class SystemExportTest : public testing::TestWithParam<ExportCase> {};

TEST_P(SystemExportTest, AnswersWhatThatWindowsExports) {
  MachineFixture machine(GetParam().profile);
  ASSERT_TRUE(machine.ready());
  EXPECT_EQ(ResolveExport(u"kernel32.dll", "GetProductInfo") != nullptr, GetParam().product_info);
  EXPECT_EQ(ResolveExport(u"kernel32.dll", "IsWow64Process") != nullptr, GetParam().wow64_query);
  EXPECT_EQ(ResolveExport(u"kernel32.dll", "Wow64DisableWow64FsRedirection") != nullptr,
            GetParam().redirection);
  EXPECT_EQ(ResolveExport(u"kernel32.dll", "NoSuchFunction"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, SystemExportTest,
    testing::Values(ExportCase{"win2000-sp4-x86", false, false, false},
                    ExportCase{"xp-sp3-x86", false, true, false},
                    ExportCase{"server2003-sp2-x64-enterprise", false, true, true},
                    ExportCase{"vista-sp2-x86", true, true, true},
                    ExportCase{"win7-sp1-x64", true, true, true},
                    ExportCase{"win10-x64-pro", true, true, true}),
    [](const testing::TestParamInfo<ExportCase>& case_info) {
      std::string name = case_info.param.profile;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(ResolveExportTest, ModuleNamesFollowWindowsRules) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  const ExportAddress expected = ResolveExport(u"kernel32.dll", "GetProductInfo");
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(ResolveExport(u"kernel32", "GetProductInfo"), expected);  // ".dll" implied
  EXPECT_EQ(ResolveExport(u"KERNEL32.DLL", "GetProductInfo"), expected);
  EXPECT_EQ(ResolveExport(u"kernel32.dll", "getproductinfo"), nullptr);  // exports are exact
  EXPECT_EQ(ResolveExport(u"", "GetProductInfo"), nullptr);
  EXPECT_EQ(ResolveExport(u"kernel32.dll", ""), nullptr);
  EXPECT_EQ(ResolveExport(u"nosuchmodule.dll", "GetProductInfo"), nullptr);
}

TEST(ResolveExportTest, EmulatedFunctionsAnswerForTheMachine) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  const auto get_product_info =
      ResolveExportAs<GetProductInfoFunction>(u"kernel32.dll", "GetProductInfo");
  ASSERT_NE(get_product_info, nullptr);
  std::uint32_t type = 0;
  ASSERT_TRUE(get_product_info(6, 1, 0, 0, &type));
  EXPECT_EQ(type, 1U);  // Ultimate
  EXPECT_FALSE(get_product_info(6, 1, 0, 0, nullptr));

  const auto is_wow64 = ResolveExportAs<IsWow64ProcessFunction>(u"kernel32", "IsWow64Process");
  ASSERT_NE(is_wow64, nullptr);
  bool wow64 = false;
  ASSERT_TRUE(is_wow64(&wow64));
  EXPECT_TRUE(wow64);
}

// The look-up reads the image the calling thread sees: a 32-bit program on
// a 64-bit Windows finds kernel32 in SysWOW64 unless redirection is off.
TEST(ResolveExportTest, SystemModulesAreFoundThroughRedirection) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  Platform::PeImageOptions bare;
  bare.versions.push_back({});
  ASSERT_TRUE(Platform::ParseFourPartVersion("6.1.7601.17514", bare.versions[0].file_version_ms,
                                             bare.versions[0].file_version_ls));
  ASSERT_EQ(Platform::WriteWholeFile(machine.Map(u"C:\\Windows\\SysWOW64\\kernel32.dll"),
                                     Platform::file_attribute::kNormal,
                                     Platform::BuildPeImage(bare)),
            hresult::kOk);
  EXPECT_EQ(ResolveExport(u"kernel32.dll", "IsWow64Process"), nullptr);
  EXPECT_FALSE(IsRunningUnderWow64());  // the export is missing, so no WOW64

  const bool was_on = Platform::SetFsRedirectionForThisThread(false);
  EXPECT_NE(ResolveExport(u"kernel32.dll", "IsWow64Process"), nullptr);  // System32's image
  Platform::SetFsRedirectionForThisThread(was_on);
}

// Without GetProductInfo in kernel32 the name carries no edition.
TEST(ResolveExportTest, MissingGetProductInfoDropsTheEdition) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  EXPECT_EQ(Utf16ToUtf8(GetWindowsVersionName()),
            "Microsoft Windows 7 旗舰版 SP1 (build 7601) 64位");
  Platform::PeImageOptions options;
  options.versions.push_back({});
  ASSERT_TRUE(Platform::ParseFourPartVersion(
      "6.1.7601.17514", options.versions[0].file_version_ms, options.versions[0].file_version_ls));
  options.exports = {"GetVersionExW", "IsWow64Process"};
  options.module_name = "KERNEL32.dll";
  ASSERT_EQ(Platform::WriteWholeFile(machine.Map(u"C:\\Windows\\SysWOW64\\kernel32.dll"),
                                     Platform::file_attribute::kNormal,
                                     Platform::BuildPeImage(options)),
            hresult::kOk);
  EXPECT_EQ(Utf16ToUtf8(GetWindowsVersionName()), "Microsoft Windows 7 SP1 (build 7601) 64位");
}

TEST(ResolveExportTest, HostLibrariesAreLoadedByTheirWindowsName) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  // The test module lies beside this program as "ResolveExportTestModule.so".
  using AnswerFunction = int (*)();
  for (const std::u16string_view name :
       {u"ResolveExportTestModule.dll", u"ResolveExportTestModule", u"ResolveExportTestModule.DLL"}) {
    const auto answer = ResolveExportAs<AnswerFunction>(name, "ResolveExportTestAnswer");
    ASSERT_NE(answer, nullptr) << Utf16ToUtf8(name);
    EXPECT_EQ(answer(), 42);
  }
  EXPECT_EQ(ResolveExport(u"ResolveExportTestModule.dll", "NoSuchExport"), nullptr);
  EXPECT_EQ(ResolveExport(u"NoSuchTestModule.dll", "ResolveExportTestAnswer"), nullptr);
}

TEST(PeExportsTest, ReadsTheNamesTheWriterPutIn) {
  Platform::PeImageOptions options;
  options.exports = {"Zeta", "Alpha", "Mid"};
  options.module_name = "TEST.dll";
  for (const bool pe32_plus : {false, true}) {
    options.pe32_plus = pe32_plus;
    const std::string image = Platform::BuildPeImage(options);
    std::vector<std::string> names;
    ASSERT_TRUE(ReadPeExportNames(
        {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, names));
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Mid", "Zeta"}));
  }
}

TEST(PeExportsTest, RefusesImagesWithoutOrWithBrokenExports) {
  Platform::PeImageOptions options;
  std::string image = Platform::BuildPeImage(options);
  std::vector<std::string> names;
  EXPECT_FALSE(ReadPeExportNames(
      {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, names));

  options.exports = {"GetProductInfo"};
  image = Platform::BuildPeImage(options);
  // Every shorter file is refused without reading past its end.
  for (std::size_t length = 0; length < image.size(); length += 7) {
    const bool read = ReadPeExportNames(
        {reinterpret_cast<const std::uint8_t*>(image.data()), length}, names);
    if (read) {
      EXPECT_LE(names.size(), 1U);
    }
  }
  // A name count far beyond the file.
  const std::size_t directory = 0x200 + 0x200;  // headers, then the resource section
  ASSERT_GT(image.size(), directory + 28);
  image[directory + 24] = '\xFF';
  image[directory + 25] = '\xFF';
  image[directory + 26] = '\xFF';
  EXPECT_FALSE(ReadPeExportNames(
      {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, names));
}

}  // namespace
}  // namespace Zerapet::System
