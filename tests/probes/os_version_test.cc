/*
 * Checks the texts that name a machine's Windows and Internet Explorer, and the path found for the
 * browser. One group of tests installs a machine profile as the current environment, changes its
 * registry or files, and reads the answers back through the probes. The other fills a
 * WindowsVersionInfo by hand and calls FormatWindowsVersionName, which reaches versions, suites
 * and architectures that the listed profiles do not cover. Results are converted to UTF-8 and
 * compared in full, so spacing counts, including the double spaces in some names.
 */
#include "probes/os_version.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>

#include "common/utf.h"
#include "platform/current_environment.h"
#include "platform/environment_root.h"
#include "platform/machine_profiles.h"
#include "probes/file_version.h"
#include "probes/wow64.h"
#include "tests/probes/machine_fixture.h"

namespace Zerapet::System {
namespace {

using Platform::EnvironmentRoot;
using Platform::RegistryKey;
using Platform::RegistryRoot;
namespace reg_access = Platform::reg_access;

// One machine profile and the three texts expected from it. The system version and the Windows
// name come from separate calls and differ in the table just for Windows 10, where the first is
// the registry's product name.
struct ProfileCase {
  std::string profile;
  std::string system_version;
  std::string windows_name;
  std::string ie_version;
};

// Found by GoogleTest through the namespace of ProfileCase, so it must stay beside the type; it
// makes failures show the profile name instead of raw bytes.
void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.profile; }

class ProfileVersionTest : public testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileVersionTest, NamesTheMachineAndItsBrowser) {
  const auto& c = GetParam();
  MachineFixture machine(c.profile);
  // Stops here if the root could not be made, because the probes would then read whatever
  // environment was current before.
  ASSERT_TRUE(machine.ready());
  EXPECT_EQ(Utf16ToUtf8(GetSystemVersionText()), c.system_version);
  EXPECT_EQ(Utf16ToUtf8(GetWindowsVersionName()), c.windows_name);
  EXPECT_EQ(Utf16ToUtf8(GetIEVersion()), c.ie_version);
}

// The 5.x systems carry no bitness at the end, while the later ones end in 32位 or 64位. Windows 10
// has no entry among the built names, which leaves two spaces after "Microsoft" in its Windows
// name.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileVersionTest,
    testing::Values(
        ProfileCase{"win7-sp1-x64", "Microsoft Windows 7 旗舰版 SP1 (build 7601) 64位",
                    "Microsoft Windows 7 旗舰版 SP1 (build 7601) 64位", "11.0.9600.19596"},
        ProfileCase{"win2000-sp4-x86", "Microsoft Windows 2000 专业版 SP4 (build 2195)",
                    "Microsoft Windows 2000 专业版 SP4 (build 2195)", "6.0.2800.1106"},
        ProfileCase{"xp-sp3-x86", "Microsoft Windows XP  专业版 SP3 (build 2600)",
                    "Microsoft Windows XP  专业版 SP3 (build 2600)", "8.0.6001.18702"},
        ProfileCase{"xp-sp3-x86-home", "Microsoft Windows XP  家庭版 SP3 (build 2600)",
                    "Microsoft Windows XP  家庭版 SP3 (build 2600)", "8.0.6001.18702"},
        ProfileCase{"server2003-sp2-x64-enterprise",
                    "Microsoft Windows Server 2003 Enterprise x64 Edition SP2 (build 3790)",
                    "Microsoft Windows Server 2003 Enterprise x64 Edition SP2 (build 3790)",
                    "6.0.3790.3959"},
        ProfileCase{"vista-sp2-x86", "Microsoft Windows Vista 家庭高级版 SP2 (build 6002) 32位",
                    "Microsoft Windows Vista 家庭高级版 SP2 (build 6002) 32位", "7.0.6002.18005"},
        ProfileCase{"win81-x86-pro", "Microsoft Windows 8.1 专业版 (build 9600) 32位",
                    "Microsoft Windows 8.1 专业版 (build 9600) 32位", "11.0.9600.17843"},
        ProfileCase{"server2012r2-x64",
                    "Microsoft Windows Server 2012 R2 Standard Edition (build 9600) 64位",
                    "Microsoft Windows Server 2012 R2 Standard Edition (build 9600) 64位",
                    "11.0.9600.17843"},
        ProfileCase{"win10-x64-pro", "Windows 10 Pro", "Microsoft  (build 19045) 64位",
                    "11.0.19041.3570"}),
    [](const testing::TestParamInfo<ProfileCase>& param_info) {
      // GoogleTest does not accept hyphens in parameter names, so "win7-sp1-x64" becomes
      // "win7_sp1_x64". Profiles must still differ after this change, as duplicate names are
      // rejected.
      std::string name;
      // The cast is needed because isalnum is undefined for negative char values.
      for (const char c : param_info.param.profile)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// With the product name gone, the system version falls back to the text built from version
// numbers, the same one the profile table expects as the Windows name.
TEST(OsVersionTest, Windows10WithoutProductNameIsNamedByItsNumbers) {
  MachineFixture machine("win10-x64-pro");
  ASSERT_TRUE(machine.ready());
  ASSERT_EQ(
      machine.Key(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion").DeleteValue(u"ProductName"),
      Win32Error::kSuccess);
  EXPECT_EQ(Utf16ToUtf8(GetSystemVersionText()), "Microsoft  (build 19045) 64位");
}

// The match is case-sensitive and may sit anywhere in the value: "windows 10 Pro" is ignored and
// the built name is used, while a value containing "Windows 10" is returned whole, even on a
// Windows 7 machine.
TEST(OsVersionTest, ProductNameMustContainWindows10Exactly) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  RegistryKey key = machine.Key(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  ASSERT_EQ(key.SetString(u"ProductName", u"windows 10 Pro"), Win32Error::kSuccess);
  EXPECT_EQ(Utf16ToUtf8(GetSystemVersionText()),
            "Microsoft Windows 7 旗舰版 SP1 (build 7601) 64位");
  ASSERT_EQ(key.SetString(u"ProductName", u"Microsoft Windows 10 Enterprise LTSC"),
            Win32Error::kSuccess);
  EXPECT_EQ(Utf16ToUtf8(GetSystemVersionText()), "Microsoft Windows 10 Enterprise LTSC");
}

TEST(OsVersionTest, ServicePackTextIsCutTo127Characters) {
  MachineFixture machine("xp-sp3-x86");
  ASSERT_TRUE(machine.ready());
  RegistryKey key = machine.Key(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
  // 14 characters of "Service Pack 3" plus 200 x's make 214. The cut to 127 leaves 127 - 14 = 113
  // x's, and then the words shrink to "SP3". Shortening before cutting would leave 124 x's
  // instead.
  ASSERT_EQ(key.SetString(u"CSDVersion", u"Service Pack 3" + std::u16string(200, u'x')),
            Win32Error::kSuccess);
  EXPECT_EQ(Utf16ToUtf8(GetWindowsVersionName()),
            "Microsoft Windows XP  专业版 SP3" + std::string(127 - 14, 'x') + " (build 2600)");
}

// Every public profile installs kernel32.dll as a real image of the
// machine's kind; a 64-bit machine also has the 32-bit copy in SysWOW64.
TEST(OsVersionTest, ProfilesInstallKernel32OfTheirArchitecture) {
  for (const auto& profile : Platform::ListMachineProfiles()) {
    // Lives for one round, so each profile's root is taken out again before the next one is
    // installed.
    MachineFixture machine(profile.name);
    ASSERT_TRUE(machine.ready()) << profile.name;
    // Read from the machine's own environment rather than assumed, since the Windows folder need
    // not have the same name in every profile.
    const auto system_root = machine.root().environment().Get(u"SystemRoot");
    ASSERT_TRUE(system_root.has_value()) << profile.name;
    // Returns the upper half of the file version, major and minor, and hands the file's bytes back
    // through image. A missing file gives empty bytes, and an unreadable version gives 0.
    const auto read = [&](std::u16string_view folder, std::string& image) {
      const auto path =
          machine.root().MapPath(*system_root + u"\\" + std::u16string(folder) + u"\\kernel32.dll");
      image = path && std::filesystem::exists(*path) ? Testing::ReadFile(*path) : std::string();
      FixedFileVersion version;
      return GetFixedFileVersion(path.value_or(""), version) ? version.file_version_ms : 0u;
    };
    // Reads the optional header's magic number from a PE image: 0x10B for 32-bit, 0x20B for
    // 64-bit. The two low bytes at 0x3C give the PE header's offset, enough below 65536; the magic
    // follows 4 signature bytes and a 20-byte file header. With 0x80 0x00 there, the header is at
    // 128 and the magic at 152, where 0x0B 0x02 reads as 0x20B. Using at() makes a truncated image
    // throw instead of reading past its end.
    const auto magic = [](const std::string& image) {
      const std::size_t pe = static_cast<std::uint8_t>(image.at(0x3C)) |
                             static_cast<std::size_t>(static_cast<std::uint8_t>(image.at(0x3D)))
                                 << 8;
      return static_cast<std::uint8_t>(image.at(pe + 24)) |
             static_cast<std::uint8_t>(image.at(pe + 25)) << 8;
    };
    std::string native;
    std::string wow64;
    // A 32-bit process sees the real System32 only with redirection off.
    const bool redirection_off = DisableFsRedirection();
    const std::uint32_t native_version = read(u"System32", native);
    // Undone only if it was switched off, and before SysWOW64 is read, so the rest of the round
    // sees the usual 32-bit view.
    if (redirection_off) RevertFsRedirection();
    EXPECT_NE(native_version, 0u) << profile.name;
    const bool x64 = machine.root().settings().machine_is_64bit;
    EXPECT_EQ(magic(native), x64 ? 0x20B : 0x10B) << profile.name;
    if (x64) {
      // Both copies must report the same version, so a 32-bit process derives the same Windows
      // name as it would from the native file.
      EXPECT_EQ(read(u"SysWOW64", wow64), native_version) << profile.name;
      EXPECT_EQ(magic(wow64), 0x10B) << profile.name;
    }
  }
}

TEST(OsVersionTest, MissingOrDamagedKernel32GivesError) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  // Map follows the same redirection as the 32-bit process, so this is the copy the probe reads,
  // not necessarily the native one.
  const auto kernel32 = machine.Map(u"C:\\Windows\\System32\\kernel32.dll");
  // Two bytes have no headers and no version resource, so the file exists but yields no version.
  Testing::WriteFile(kernel32, "MZ");
  EXPECT_EQ(Utf16ToUtf8(GetWindowsVersionName()), "Error");
  std::filesystem::remove(kernel32);
  // The system version reaches this error too, because a Windows 7 product name does not bypass
  // the version built from kernel32.dll.
  EXPECT_EQ(Utf16ToUtf8(GetSystemVersionText()), "Error");
}

TEST(OsVersionTest, IeVersionFallsBackToVersionAndIsEmptyWithoutEither) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  RegistryKey key = machine.Key(u"SOFTWARE\\Microsoft\\Internet Explorer");
  // The assertion also proves that the profile had svcVersion, so the next answer really comes
  // from the fallback.
  ASSERT_EQ(key.DeleteValue(u"svcVersion"), Win32Error::kSuccess);
  ASSERT_EQ(key.SetString(u"Version", u"8.0.7601.17514"), Win32Error::kSuccess);
  EXPECT_EQ(Utf16ToUtf8(GetIEVersion()), "8.0.7601.17514");
  ASSERT_EQ(key.DeleteValue(u"Version"), Win32Error::kSuccess);
  EXPECT_EQ(Utf16ToUtf8(GetIEVersion()), "");
}

TEST(OsVersionTest, IePathPrefersAnExistingAppPathsEntry) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  // The path the profile registers under App Paths; the other one is where %ProgramFiles% leads a
  // 32-bit process. The test goes through three states: neither file, only the second, then both.
  const std::string registered = "C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE";
  const std::string program_files = "C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe";
  // Without the browser the profile installs.
  std::filesystem::remove(machine.Map(Utf8ToUtf16(registered)));
  // Both copies have to go, or the first check would not show that a registered path is returned
  // even when its file is missing.
  std::filesystem::remove(machine.Map(Utf8ToUtf16(program_files)));
  // Neither file exists: the stale App Paths value.
  EXPECT_EQ(Utf16ToUtf8(GetIEPath()), registered);
  // Only the copy under %ProgramFiles% (the 32-bit folder for this process).
  Testing::WriteFile(machine.Map(Utf8ToUtf16(program_files)), "x");
  // An existing file beats a registered path that leads nowhere.
  EXPECT_EQ(Utf16ToUtf8(GetIEPath()), program_files);
  // The App Paths file exists too: it wins.
  Testing::WriteFile(machine.Map(Utf8ToUtf16(registered)), "x");
  // Once both exist, the registered path comes first again, so the order is: registered and
  // existing, then the program folder, then registered but missing.
  EXPECT_EQ(Utf16ToUtf8(GetIEPath()), registered);
}

TEST(OsVersionTest, IePathIsEmptyWithoutAnyEntryOrFile) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  RegistryKey key =
      machine.Key(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IEXPLORE.EXE");
  // Takes away the registered path, so just the program folder can supply an answer.
  ASSERT_EQ(key.DeleteValue(u""), Win32Error::kSuccess);
  // Without the browser the profile installs.
  std::filesystem::remove(machine.Map(u"C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe"));
  // Only the (x86) copy was removed; the 64-bit Program Files folder is not searched as a
  // replacement.
  EXPECT_EQ(Utf16ToUtf8(GetIEPath()), "");
  // A folder of the program's name is no program.
  std::filesystem::create_directories(
      machine.Map(u"C:\\Program Files (x86)\\Internet Explorer\\iexplore.exe"));
  // A bare existence check would accept this folder, so the probe has to ask for a file.
  EXPECT_EQ(Utf16ToUtf8(GetIEPath()), "");
}

// The naming tables, one case per branch.
struct NameCase {
  // Together with minor this picks the Windows name; a pair without an entry gives an empty name
  // but keeps the rest of the text.
  std::uint32_t major;
  std::uint32_t minor;
  // Separates workstation from server names that share the same numbers: 6.1 is Windows 7 or
  // Windows Server 2008 R2.
  std::uint8_t product_type;
  // A set of flags. Several may be set at once, so the order in which they are tested decides the
  // edition.
  std::uint16_t suite_mask;
  std::uint16_t architecture;
  bool server_r2;
  // Read for version 6 and later; the 5.x cases leave it 0.
  std::uint32_t product_info_type;
  // Written without the leading "Microsoft ", which the test adds.
  std::string expected;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.expected; }

class NameTableTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameTableTest, FormatsNameEditionBuildAndBitness) {
  const auto& c = GetParam();
  WindowsVersionInfo info;
  // The NT platform; another value makes the formatter answer the unknown-version text whatever
  // the numbers are.
  info.platform_id = 2;
  info.major = c.major;
  info.minor = c.minor;
  info.build = 1234;
  info.product_type = c.product_type;
  info.suite_mask = c.suite_mask;
  info.processor_architecture = c.architecture;
  info.server_r2 = c.server_r2;
  // Follows real systems, where GetProductInfo exists from Vista (6.0) on.
  info.has_product_info = c.major >= 6;
  info.product_info_type = c.product_info_type;
  EXPECT_EQ(Utf16ToUtf8(FormatWindowsVersionName(info)), "Microsoft " + c.expected);
}

constexpr std::uint8_t kWs = 1;
// The cases also use product type 2, which gets server names just as 3 does.
constexpr std::uint8_t kSrv = 3;
constexpr std::uint16_t kX86 = kArchitectureX86;
constexpr std::uint16_t kX64 = kArchitectureX64;
constexpr std::uint16_t kIa64 = kArchitectureItanium;

// Combined flags show which one wins: Datacenter beats Enterprise, Compute Cluster beats
// Datacenter, and Enterprise beats Blade. For the 5.2 name, R2 comes before Storage Server, which
// comes before Home Server. Blade alone means Web Edition on x86, Standard on x64 and no edition
// on Itanium. A 5.2 workstation is XP Professional on x64 but a bare "Windows Server 2003" on x86.
// Version 5.3 has no name, so its Personal flag adds nothing and just the build remains.
INSTANTIATE_TEST_SUITE_P(
    Nt5, NameTableTest,
    testing::Values(
        NameCase{5, 0, kWs, suite::kDatacenter, kX86, false, 0, "Windows 2000 专业版 (build 1234)"},
        NameCase{5, 0, kSrv, suite::kDatacenter | suite::kEnterprise, kX86, false, 0,
                 "Windows 2000 数据中心版 (build 1234)"},
        NameCase{5, 0, 2, suite::kEnterprise, kX86, false, 0,
                 "Windows 2000 高级服务器版 (build 1234)"},
        NameCase{5, 0, kSrv, 0, kX86, false, 0, "Windows 2000 服务器版 (build 1234)"},
        NameCase{5, 1, kWs, suite::kPersonal, kX86, false, 0, "Windows XP  家庭版 (build 1234)"},
        NameCase{5, 1, kWs, 0x0100, kX86, false, 0, "Windows XP  专业版 (build 1234)"},
        NameCase{5, 2, kSrv, suite::kStorageServer, kX86, true, 0,
                 "Windows Server 2003 R2 Standard Edition (build 1234)"},
        NameCase{5, 2, kSrv, suite::kStorageServer | suite::kHomeServer, kX86, false, 0,
                 "Windows Storage Server 2003 Standard Edition (build 1234)"},
        NameCase{5, 2, kSrv, suite::kHomeServer, kX86, false, 0,
                 "Windows Home Server Standard Edition (build 1234)"},
        NameCase{5, 2, kWs, suite::kEnterprise, kX64, false, 0,
                 "Windows XP Professional x64 Edition (build 1234)"},
        NameCase{5, 2, kWs, 0, kX86, false, 0, "Windows Server 2003 (build 1234)"},
        NameCase{5, 2, kSrv, suite::kDatacenter | suite::kEnterprise, kIa64, false, 0,
                 "Windows Server 2003 Datacenter Edition for Itanium-based Systems (build 1234)"},
        NameCase{5, 2, kSrv, suite::kEnterprise, kIa64, false, 0,
                 "Windows Server 2003 Enterprise Edition for Itanium-based Systems (build 1234)"},
        NameCase{5, 2, kSrv, suite::kBlade, kIa64, false, 0, "Windows Server 2003 (build 1234)"},
        NameCase{5, 2, kSrv, suite::kDatacenter | suite::kEnterprise, kX64, false, 0,
                 "Windows Server 2003 Datacenter x64 Edition (build 1234)"},
        NameCase{5, 2, kSrv, suite::kEnterprise, kX64, false, 0,
                 "Windows Server 2003 Enterprise x64 Edition (build 1234)"},
        NameCase{5, 2, kSrv, suite::kBlade, kX64, false, 0,
                 "Windows Server 2003 Standard x64 Edition (build 1234)"},
        NameCase{5, 2, kSrv, suite::kComputeServer | suite::kDatacenter, kX86, false, 0,
                 "Windows Server 2003 Compute Cluster Edition (build 1234)"},
        NameCase{5, 2, kSrv, suite::kDatacenter | suite::kEnterprise, kX86, false, 0,
                 "Windows Server 2003 Datacenter Edition (build 1234)"},
        NameCase{5, 2, kSrv, suite::kEnterprise | suite::kBlade, kX86, false, 0,
                 "Windows Server 2003 Enterprise Edition (build 1234)"},
        NameCase{5, 2, kSrv, suite::kBlade, kX86, false, 0,
                 "Windows Server 2003 Web Edition (build 1234)"},
        NameCase{5, 2, kSrv, 0, 5, false, 0, "Windows Server 2003 Standard Edition (build 1234)"},
        NameCase{5, 3, kWs, suite::kPersonal, kX86, false, 0, " (build 1234)"}));

// From version 6 the edition follows the product info type instead of the suite flags, and a
// bitness is added for x86 and x64 but not for Itanium. The unnamed 6.4 still gets its edition,
// whereas 10.0 with type 48 gets none although 6.3 with the same type does: editions belong to
// major version 6. Type 5 has no edition text, so the build follows the name directly.
INSTANTIATE_TEST_SUITE_P(
    Nt6, NameTableTest,
    testing::Values(
        NameCase{6, 0, kWs, 0, kX86, false, 2, "Windows Vista 家庭普通版 (build 1234) 32位"},
        NameCase{6, 0, kSrv, 0, kX64, false, 8, "Windows Server 2008 数据中心版 (build 1234) 64位"},
        NameCase{6, 1, kWs, 0, kX64, false, 1, "Windows 7 旗舰版 (build 1234) 64位"},
        NameCase{6, 1, 2, 0, kX64, false, 10, "Windows Server 2008 R2 企业版 (build 1234) 64位"},
        NameCase{6, 2, kWs, 0, kX86, false, 4, "Windows 8 企业版 (build 1234) 32位"},
        NameCase{6, 2, kSrv, 0, kIa64, false, 15,
                 "Windows Server 2012 Enterprise Edition for Itanium-based Systems "
                 "(build 1234)"},
        NameCase{6, 3, kWs, 0, kX86, false, 48, "Windows 8.1 专业版 (build 1234) 32位"},
        NameCase{6, 3, kSrv, 0, kX64, false, 7,
                 "Windows Server 2012 R2 Standard Edition (build 1234) 64位"},
        NameCase{6, 4, kWs, 0, kX64, false, 1, " 旗舰版 (build 1234) 64位"},
        NameCase{6, 1, kWs, 0, kX64, false, 5, "Windows 7 (build 1234) 64位"},
        NameCase{10, 0, kWs, 0, kX64, false, 48, " (build 1234) 64位"},
        NameCase{10, 0, kWs, 0, kIa64, false, 48, " (build 1234)"}));

struct EditionCase {
  std::uint32_t type;
  // Includes its leading space, so an empty edition leaves no gap before the build.
  std::string edition;
};

// Prints the number, as several cases share an empty edition and could not be told apart by it.
void PrintTo(const EditionCase& c, std::ostream* os) { *os << c.type; }

class ProductEditionTest : public testing::TestWithParam<EditionCase> {};

// Formats the same version twice, with and without product info. The machine stays a workstation
// throughout, so server editions such as type 8 appear after "Windows 7": the edition lookup does
// not consult the product type.
TEST_P(ProductEditionTest, AppendsTheEditionOfTheProductType) {
  WindowsVersionInfo info;
  info.platform_id = 2;
  info.major = 6;
  info.minor = 1;
  info.build = 7600;
  info.product_type = kWorkstationProductType;
  info.processor_architecture = 7;  // neither x86 nor x64: no bitness
  info.has_product_info = true;
  info.product_info_type = GetParam().type;
  EXPECT_EQ(Utf16ToUtf8(FormatWindowsVersionName(info)),
            "Microsoft Windows 7" + GetParam().edition + " (build 7600)");
  // The type is still set from above, which shows that it is ignored once this flag is off.
  info.has_product_info = false;  // no GetProductInfo export: no edition
  EXPECT_EQ(Utf16ToUtf8(FormatWindowsVersionName(info)), "Microsoft Windows 7 (build 7600)");
}

// Covers the numbers with a text and some without one (0, 5, 16, 49 and 0xABCDABCD), which must
// add nothing rather than fail. Types 4 and 10 share the same wording.
INSTANTIATE_TEST_SUITE_P(
    Types, ProductEditionTest,
    testing::Values(EditionCase{0, ""}, EditionCase{1, " 旗舰版"}, EditionCase{2, " 家庭普通版"},
                    EditionCase{3, " 家庭高级版"}, EditionCase{4, " 企业版"}, EditionCase{5, ""},
                    EditionCase{6, " 商用版"}, EditionCase{7, " Standard Edition"},
                    EditionCase{8, " 数据中心版"}, EditionCase{9, " Small Business Server"},
                    EditionCase{10, " 企业版"}, EditionCase{11, " 初级版"},
                    EditionCase{12, " Datacenter Edition (core installation)"},
                    EditionCase{13, " Standard Edition (core installation)"},
                    EditionCase{14, " Enterprise Edition (core installation)"},
                    EditionCase{15, " Enterprise Edition for Itanium-based Systems"},
                    EditionCase{16, ""}, EditionCase{17, " Web Server Edition"},
                    EditionCase{18, " Cluster Server Edition"},
                    EditionCase{25, " Small Business Server Premium Edition"},
                    EditionCase{48, " 专业版"}, EditionCase{49, ""}, EditionCase{0xABCDABCD, ""}));

TEST(FormatWindowsVersionNameTest, ServicePackTextIsShortenedEverywhere) {
  WindowsVersionInfo info;
  info.platform_id = 2;
  info.major = 5;
  info.minor = 1;
  info.build = 2600;
  info.product_type = kWorkstationProductType;
  // The phrase occurs twice, so replacing just the first one would fail. Each "Service Pack "
  // shrinks to "SP" with its trailing space, giving "SP3, SP2 beta".
  info.service_pack = u"Service Pack 3, Service Pack 2 beta";
  EXPECT_EQ(Utf16ToUtf8(FormatWindowsVersionName(info)),
            "Microsoft Windows XP  专业版 SP3, SP2 beta (build 2600)");
  // Text without the phrase passes through unchanged, still separated by one space.
  info.service_pack = u"Update 1";
  EXPECT_EQ(Utf16ToUtf8(FormatWindowsVersionName(info)),
            "Microsoft Windows XP  专业版 Update 1 (build 2600)");
}

TEST(FormatWindowsVersionNameTest, OnlyNtFiveAndLaterHaveAName) {
  WindowsVersionInfo info;
  info.platform_id = 2;
  info.major = 4;
  // The unknown-version text stands alone, with neither the "Microsoft " prefix nor a build
  // number.
  EXPECT_EQ(Utf16ToUtf8(FormatWindowsVersionName(info)), "未知版本的Windows");
  // Major 6 would pass the version test, so this case fails on the platform alone; both conditions
  // are needed for a name.
  info.platform_id = 1;
  info.major = 6;
  EXPECT_EQ(Utf16ToUtf8(FormatWindowsVersionName(info)), "未知版本的Windows");
}

}  // namespace
}  // namespace Zerapet::System
