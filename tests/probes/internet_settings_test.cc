/*
 * Tests how Internet Explorer's security zones, URL-to-zone mappings and proxy state are derived
 * from a machine's registry. A test builds a MachineFixture from a named profile, often changes
 * its registry with a single DWORD or an imported .reg text, and then calls the probe functions.
 * Those functions take no machine argument, so the fixture has to exist and be ready before the
 * first call. Many tests also read the raw registry values back, which shows that a call stored
 * the right data and did not merely return the right answer. The registry is the shared state: an
 * earlier write in a test decides what later calls in it return.
 */
#include "probes/internet_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "common/hex.h"
#include "common/utf.h"
#include "platform/registry/reg_file.h"
#include "probes/connection_settings.h"
#include "probes/connection_settings_store.h"
#include "probes/zone_manager.h"
#include "probes/zone_mapping.h"
#include "tests/probes/machine_fixture.h"

namespace Zerapet::System {
namespace {

using Platform::RegistryKey;
using Platform::RegistryRoot;
namespace reg_access = Platform::reg_access;

// Holds no hive name, because the hive is passed separately as a RegistryRoot.
constexpr char16_t kInternetSettings[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Joins a subkey to the settings path. The separator is added even when `below` is empty, so the
// proxy tests, which pass u"" to reach values directly under Internet Settings, open a path that
// ends in a backslash.
std::u16string UserPath(std::u16string_view below) {
  return std::u16string(kInternetSettings) + u"\\" + std::u16string(below);
}

// A value of the user's Internet settings; nothing when missing.
std::optional<std::uint32_t> UserDword(MachineFixture& machine, std::u16string_view key,
                                       std::u16string_view name) {
  RegistryKey opened;
  if (machine.root().registry().OpenKey(RegistryRoot::kCurrentUser, UserPath(key),
                                        reg_access::kRead, opened) != Win32Error::kSuccess) {
    return std::nullopt;
  }
  Platform::RegistryValue value;
  // Only the size is checked, not the registry type, so any four-byte value is accepted. A value
  // of another size counts as missing and the caller's comparison with a number then fails.
  if (opened.GetValue(name, value) != Win32Error::kSuccess || value.data.size() != 4) {
    return std::nullopt;
  }
  // Registry DWORDs are little-endian: the bytes 00 20 01 00 become 0x2000 | 0x10000 = 0x12000.
  return static_cast<std::uint32_t>(value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                                    value.data[3] << 24);
}

// Creates the key when it is absent, so a test can write below a zone it has just deleted. The
// assertions need a void function and leave only this helper: after a failure the calling test
// still runs on, already marked as failed.
void SetUserDword(MachineFixture& machine, std::u16string_view key, std::u16string_view name,
                  std::uint32_t value) {
  RegistryKey opened;
  ASSERT_EQ(machine.root().registry().CreateKey(RegistryRoot::kCurrentUser, UserPath(key),
                                                reg_access::kAllAccess, opened),
            Win32Error::kSuccess);
  ASSERT_EQ(opened.SetDword(name, value), Win32Error::kSuccess);
}

// Puts the .reg header in front, so `text` must start directly with a bracketed key. On failure
// the parser's own error is printed with the assertion.
void ImportReg(MachineFixture& machine, const std::string& text) {
  Platform::RegFileError error;
  ASSERT_TRUE(Platform::ImportRegFile(machine.root().registry(),
                                      "Windows Registry Editor Version 5.00\r\n\r\n" + text, 936,
                                      &error))
      << Platform::FormatRegFileError(error);
}

// Returns the current and recommended level indexes of a zone. Both start at -9, which is no level
// index, so a -9 in the result means that GetZoneLevel succeeded but left that output untouched.
// EXPECT is used because ASSERT cannot appear in a function that returns a value.
std::pair<std::int32_t, std::int32_t> Levels(std::int32_t zone) {
  std::int32_t current = -9;
  std::int32_t recommended = -9;
  EXPECT_EQ(GetZoneLevel(zone, &current, &recommended), hresult::kOk) << zone;
  return {current, recommended};
}

// ---- Default zones of each Internet Explorer generation --------------------

struct DefaultLevelsCase {
  std::string profile;
  std::int32_t zone;
  std::int32_t current;
  std::int32_t recommended;
};

// Zones are numbered as Windows does: 0 local machine, 1 intranet, 2 trusted, 3 Internet, 4
// restricted. Levels are indexes rather than template values, for example 0 for custom, 4 for
// medium-high and 5 for high.
class DefaultLevelsTest : public testing::TestWithParam<DefaultLevelsCase> {};

// Builds a new machine for every row, so the rows cannot influence one another and the levels come
// purely from the profile.
TEST_P(DefaultLevelsTest, ProfileSeedsWindowsDefaults) {
  const auto& c = GetParam();
  MachineFixture machine(c.profile);
  ASSERT_TRUE(machine.ready());
  EXPECT_EQ(Levels(c.zone), std::make_pair(c.current, c.recommended));
}

// A row reads profile, zone, current index, recommended index. For example, {"win2000-sp4-x86", 2,
// 1, 1} expects trusted sites to be low both as set and as recommended, where the Windows 7 rows
// expect 3 for the same zone.
INSTANTIATE_TEST_SUITE_P(
    Profiles, DefaultLevelsTest,
    testing::Values(
        // Internet Explorer 7 and later: trusted sites medium, Internet medium-high.
        DefaultLevelsCase{"win7-sp1-x64", 0, 0, 0}, DefaultLevelsCase{"win7-sp1-x64", 1, 2, 2},
        DefaultLevelsCase{"win7-sp1-x64", 2, 3, 3}, DefaultLevelsCase{"win7-sp1-x64", 3, 4, 4},
        DefaultLevelsCase{"win7-sp1-x64", 4, 5, 5},
        // Any other zone number stands for the Internet zone.
        DefaultLevelsCase{"win7-sp1-x64", 9, 4, 4}, DefaultLevelsCase{"win7-sp1-x64", -1, 4, 4},
        DefaultLevelsCase{"vista-sp2-x86", 3, 4, 4}, DefaultLevelsCase{"xp-sp3-x86", 2, 3, 3},
        DefaultLevelsCase{"win10-x64-pro", 4, 5, 5},
        // Internet Explorer 6: trusted sites low, Internet medium.
        DefaultLevelsCase{"win2000-sp4-x86", 2, 1, 1},
        DefaultLevelsCase{"win2000-sp4-x86", 3, 3, 3},
        DefaultLevelsCase{"server2003-sp2-x64-enterprise", 1, 2, 2}));

// Either output may be left out, and only leaving out both is an error. Asking for the recommended
// level alone still fills it.
TEST(ZoneLevelTest, BothOutputsAbsentIsEPointer) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  EXPECT_EQ(GetZoneLevel(3, nullptr, nullptr), hresult::kPointer);
  std::int32_t recommended = -9;
  EXPECT_EQ(GetZoneLevel(3, nullptr, &recommended), hresult::kOk);
  EXPECT_EQ(recommended, 4);
}

// Setting a level must do more than store CurrentLevel: it also copies the template's policies
// into the user's zone key. Going 4 to 5 to 4 turns policy 1400 to 3 and back to 0, and 1C00 to 0
// and back to 0x10000. The recommended index stays 4 throughout.
TEST(ZoneLevelTest, HighThenBackToMediumHighWithTheTemplatesPolicies) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  ASSERT_EQ(SetZoneLevel(3, 5), hresult::kOk);
  EXPECT_EQ(Levels(3), std::make_pair(5, 4));
  EXPECT_EQ(UserDword(machine, u"Zones\\3", u"CurrentLevel"), url_template::kHigh);
  EXPECT_EQ(UserDword(machine, u"Zones\\3", u"1400"), 3u);  // scripting disabled
  EXPECT_EQ(UserDword(machine, u"Zones\\3", u"1C00"), 0u);

  ASSERT_EQ(SetZoneLevel(3, 4), hresult::kOk);
  EXPECT_EQ(Levels(3), std::make_pair(4, 4));
  EXPECT_EQ(UserDword(machine, u"Zones\\3", u"CurrentLevel"), url_template::kMediumHigh);
  EXPECT_EQ(UserDword(machine, u"Zones\\3", u"1400"), 0u);
  EXPECT_EQ(UserDword(machine, u"Zones\\3", u"1C00"), 0x10000u);
  // The other zones keep their own levels.
  EXPECT_EQ(Levels(4), std::make_pair(5, 5));
}

TEST(ZoneLevelTest, CustomLevelIsIndexZeroAndUnknownTemplatesLeaveOutputs) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  SetUserDword(machine, u"Zones\\3", u"CurrentLevel", url_template::kCustom);
  // 0x12345 matches no template, so there is no index to report. The call still succeeds and the
  // recommended output keeps its -9, whereas the custom level has an index of its own, 0.
  SetUserDword(machine, u"Zones\\3", u"RecommendedLevel", 0x12345);
  EXPECT_EQ(Levels(3), std::make_pair(0, -9));
}

TEST(ZoneLevelTest, UserValuesOverMachineValues) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  // A user's zone holding only its level, as a short .reg file leaves it.
  RegistryKey zones;
  ASSERT_EQ(machine.root().registry().OpenKey(RegistryRoot::kCurrentUser, UserPath(u"Zones"),
                                              reg_access::kAllAccess, zones),
            Win32Error::kSuccess);
  // Removes the whole user key first; otherwise its remaining values would hide the fallback. The
  // next write creates it again with CurrentLevel alone.
  ASSERT_EQ(zones.DeleteTree(u"3"), Win32Error::kSuccess);
  SetUserDword(machine, u"Zones\\3", u"CurrentLevel", url_template::kHigh);
  // The fallback works value by value: 5 comes from the user's key, while the recommended level
  // and the flags below are found in the machine's key for the same zone.
  EXPECT_EQ(Levels(3), std::make_pair(5, 4));
  ZoneAttributes attributes;
  ASSERT_EQ(GetZoneAttributes(3, attributes), hresult::kOk);
  EXPECT_EQ(attributes.flags, 1u);
}

TEST(ZoneLevelTest, IndexOutOfRangeKeepsLevelButCopiesPoliciesAgain) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  // Makes policy 1400 differ from its template, so that the copy can be seen. Index 7 selects no
  // level, the zone stays at 4, and that level's template is copied again, which brings 1400 back
  // from 3 to 0.
  SetUserDword(machine, u"Zones\\3", u"1400", 3);
  EXPECT_EQ(SetZoneLevel(3, 7), hresult::kOk);
  EXPECT_EQ(Levels(3), std::make_pair(4, 4));
  EXPECT_EQ(UserDword(machine, u"Zones\\3", u"1400"), 0u);
}

TEST(ZoneLevelTest, CustomLevelHasNoTemplateToCopy) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  SetUserDword(machine, u"Zones\\3", u"CurrentLevel", url_template::kCustom);
  // -1 is out of range too, so the current level is kept, but here it is custom and there are no
  // policies to copy. The call fails and the zone remains custom.
  EXPECT_EQ(SetZoneLevel(3, -1), hresult::kInvalidArg);
  EXPECT_EQ(Levels(3).first, 0);
}

// The failure belongs to the one missing template, not to the zone: level 5 can be set right
// afterwards. The recommended index stays at this profile's 3.
TEST(ZoneLevelTest, InternetExplorer6HasNoMediumHighTemplate) {
  MachineFixture machine("win2000-sp4-x86");
  ASSERT_TRUE(machine.ready());
  EXPECT_EQ(SetZoneLevel(3, 4), HResultFromWin32(2));  // the template's key is missing
  EXPECT_EQ(SetZoneLevel(3, 5), hresult::kOk);
  EXPECT_EQ(Levels(3), std::make_pair(5, 3));
}

TEST(ZoneLevelTest, UnknownZoneIsInvalidArg) {
  // A zone the machine does not have.
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  ZoneAttributes attributes;
  // Unlike GetZoneLevel, which treats an unknown zone number as the Internet zone, reading
  // attributes refuses it.
  EXPECT_EQ(GetZoneAttributes(7, attributes), hresult::kInvalidArg);
}

// ---- URL to zone --------------------------------------------------------------

// A PC's Internet settings as regedit exports them: the user's and the
// machine's mappings and a proxy.
const char kExportedSettings[] =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
    "Settings\\ZoneMap\\Domains\\bank.com.cn\\www]\r\n"
    "\"https\"=dword:00000002\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
    "Settings\\ZoneMap\\Domains\\example.com\\*]\r\n"
    "\"*\"=dword:00000004\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
    "Settings\\ZoneMap\\Domains\\example.com\\safe]\r\n"
    "\"http\"=dword:00000002\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
    "Settings\\ZoneMap\\Ranges\\Range1]\r\n"
    "\":Range\"=\"192.168.1.10-20\"\r\n"
    "\"http\"=dword:00000002\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
    "Settings\\ZoneMap\\Domains\\blocked.com]\r\n"
    "\"*\"=dword:00000004\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
    "Settings\\Zones\\3]\r\n"
    "\"CurrentLevel\"=dword:00012000\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
    "Settings\\Connections]\r\n"
    "\"DefaultConnectionSettings\"=hex:46,00,00,00,07,00,00,00,03,00,00,00,0e,00,00,00,"
    "70,72,6f,78,79,2e,6c,61,6e,3a,38,30,38,30,12,00,00,00,2a,2e,63,6f,72,70,2e,65,78,61,"
    "6d,70,6c,65,2e,6f,72,67,00,00,00,00,00,00,00,00\r\n";

// A zone of -1 is expected for text that gives no usable URL, such as an empty string or a missing
// host.
struct UrlZoneCase {
  const char16_t* url;
  std::int32_t zone;
};

// GoogleTest constructs a new object of this class for each test, so registry changes do not carry
// over. A failed assertion in SetUp skips the test body, so no lookup runs on a machine that is
// not ready.
class UrlZoneTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(machine_.ready()); }
  // Checks every row even after a mismatch, and prints the URL because the zone numbers alone
  // would not tell which row failed.
  void Expect(std::initializer_list<UrlZoneCase> cases) {
    for (const auto& c : cases) EXPECT_EQ(GetUrlZone(c.url), c.zone) << Utf16ToUtf8(c.url);
  }
  MachineFixture machine_{"win7-sp1-x64"};
};

// With no mappings the form of the host decides. User name, password and port are ignored; a name
// without dots is intranet, while dotted names and IP addresses, [::1] included, are Internet.
// Drive paths are the local machine. UNC servers follow the same dot rule: fileserver gives 1,
// files.example.com gives 3. Port 99999 exceeds 65535, so that URL is invalid.
TEST_F(UrlZoneTest, FreshMachine) {
  Expect({
      {u"http://www.example.com/", 3},
      {u"https://WWW.Example.COM:8443/a?b#c", 3},
      {u"http://intranetbox/path", 1},
      {u"http://localhost:8080/", 1},
      {u"http://user:pw@intranetbox/", 1},
      {u"http://10.1.2.3/", 3},
      {u"http://[::1]/", 3},
      {u"C:\\Windows\\system32\\x.htm", 0},
      {u"c:/x.htm", 0},
      {u"file:///C:/x.htm", 0},
      {u"file://localhost/C:/x.htm", 0},
      {u"\\\\fileserver\\share\\a.htm", 1},
      {u"file://fileserver/share/a.htm", 1},
      {u"\\\\files.example.com\\share", 3},
      {u"about:blank", 3},
      {u"", -1},
      {u"not a url", -1},
      {u"http://", -1},
      {u"http://host:99999/", -1},
  });
}

TEST_F(UrlZoneTest, ImportedSettingsReproduceThePc) {
  ImportReg(machine_, kExportedSettings);
  Expect({
      {u"https://www.bank.com.cn/login", 2},
      {u"http://www.bank.com.cn/", 3},  // only https is mapped
      {u"http://a.example.com/", 4},
      {u"http://a.b.example.com/", 4},
      {u"http://safe.example.com/", 2},   // the exact name before the wildcard
      {u"https://safe.example.com/", 4},  // its scheme is not mapped: the wildcard's "*"
      {u"http://example.com/", 3},
      {u"http://192.168.1.15/", 2},
      {u"http://192.168.1.21/", 3},
      {u"https://blocked.com/", 4},
      // The proxy of the blob is bypassed for *.corp.example.org: intranet.
      {u"http://app.corp.example.org/", 1},
      {u"http://app.other.example.org/", 3},
  });
  // The same import also set zone 3's CurrentLevel to 0x12000, which is index 5, and its
  // connection blob turns the proxy on.
  EXPECT_EQ(Levels(3).first, 5);
  EXPECT_EQ(IsProxyEnabled(nullptr), 1);
}

// Each switch turns off one intranet rule, and the three URLs match them in order: dotless names,
// UNC paths and proxy bypass. The settings are imported again because the last URL would be
// Internet anyway without a bypass list.
TEST_F(UrlZoneTest, IntranetRulesFollowZoneMapSwitches) {
  ImportReg(machine_, kExportedSettings);
  SetUserDword(machine_, u"ZoneMap", u"IntranetName", 0);
  SetUserDword(machine_, u"ZoneMap", u"UNCAsIntranet", 0);
  SetUserDword(machine_, u"ZoneMap", u"ProxyBypass", 0);
  Expect({
      {u"http://intranetbox/", 3},
      {u"\\\\fileserver\\share", 3},
      {u"http://app.corp.example.org/", 3},
  });
}

TEST_F(UrlZoneTest, EnhancedSecurityConfigurationUsesEscDomains) {
  ImportReg(machine_,
            "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
            "Settings\\ZoneMap\\EscDomains\\bank.cn]\r\n\"https\"=dword:00000002\r\n");
  // The entry is in EscDomains, which is not consulted until IEHarden is 1. The same URL then
  // changes from 3 to 2 at the next lookup.
  EXPECT_EQ(GetUrlZone(u"https://bank.cn/"), 3);
  SetUserDword(machine_, u"ZoneMap", u"IEHarden", 1);
  EXPECT_EQ(GetUrlZone(u"https://bank.cn/"), 2);
}

// ---- Trusted sites -------------------------------------------------------------

TEST_F(UrlZoneTest, AddsHttpsSiteUnderItsRegisteredDomain) {
  // com.cn is a public suffix, so the registered domain is bank.com.cn and www becomes a subkey of
  // it. The value is named after the scheme and its data is the zone number.
  EXPECT_TRUE(AddTrustedSite(u"https://www.bank.com.cn/"));
  EXPECT_EQ(GetUrlZone(u"https://www.bank.com.cn/index.html"), 2);
  EXPECT_EQ(UserDword(machine_, u"ZoneMap\\Domains\\bank.com.cn\\www", u"https"), 2u);
  // Adding it again is no change.
  EXPECT_TRUE(AddTrustedSite(u"https://www.bank.com.cn/"));
}

TEST_F(UrlZoneTest, HttpSiteWhileZoneRequiresHttps) {
  // Proves first that the https requirement is active, so the success of AddTrustedSite below
  // cannot come from a zone that accepts http anyway.
  ASSERT_EQ(SetZoneMapping(kZoneTrusted, u"http://www.bank.cn", zone_mapping_flag::kCreate),
            hresult::kAccessDenied);
  EXPECT_TRUE(AddTrustedSite(u"http://www.bank.cn"));
  EXPECT_EQ(GetUrlZone(u"http://www.bank.cn/"), 2);
  // The requirement must still be set after the call. value_or(0) makes a missing Flags value fail
  // the comparison instead of passing unnoticed.
  EXPECT_EQ(
      UserDword(machine_, u"Zones\\2", u"Flags").value_or(0) & zone_flags::kRequireVerification,
      zone_flags::kRequireVerification);
  // New http entries are still refused.
  EXPECT_EQ(SetZoneMapping(kZoneTrusted, u"http://other.cn", zone_mapping_flag::kCreate),
            hresult::kAccessDenied);
}

TEST_F(UrlZoneTest, RestrictedMappingMovesToTrustedSites) {
  ASSERT_EQ(SetZoneMapping(kZoneRestricted, u"https://www.moved.com", zone_mapping_flag::kCreate),
            hresult::kOk);
  ASSERT_EQ(GetUrlZone(u"https://www.moved.com/"), 4);
  // SetZoneMapping does not take a site away from another zone but reports the conflict.
  // AddTrustedSite does move it, and the raw value shows that the existing https entry now holds
  // 2.
  EXPECT_EQ(SetZoneMapping(kZoneTrusted, u"https://www.moved.com", zone_mapping_flag::kCreate),
            kAlreadyMappedElsewhere);
  EXPECT_TRUE(AddTrustedSite(u"https://www.moved.com"));
  EXPECT_EQ(GetUrlZone(u"https://www.moved.com/"), 2);
  EXPECT_EQ(UserDword(machine_, u"ZoneMap\\Domains\\moved.com\\www", u"https"), 2u);
}

// Combines both obstacles: the site is mapped elsewhere and uses http. The restricted zone accepts
// the http entry, since the https requirement is a flag of the trusted zone.
TEST_F(UrlZoneTest, RestrictedHttpSiteMovesWhileZoneRequiresHttps) {
  ASSERT_EQ(SetZoneMapping(kZoneRestricted, u"http://www.moved.cn", zone_mapping_flag::kCreate),
            hresult::kOk);
  EXPECT_TRUE(AddTrustedSite(u"http://www.moved.cn"));
  EXPECT_EQ(GetUrlZone(u"http://www.moved.cn/"), 2);
  EXPECT_EQ(
      UserDword(machine_, u"Zones\\2", u"Flags").value_or(0) & zone_flags::kRequireVerification,
      zone_flags::kRequireVerification);
}

TEST_F(UrlZoneTest, MachineWideMappingIsNeverDeleted) {
  ImportReg(machine_, kExportedSettings);
  // True here means that the user's entry was written, not that the site is now trusted: the
  // lookup on the next line still gives 4.
  EXPECT_TRUE(AddTrustedSite(u"https://blocked.com"));
  EXPECT_EQ(GetUrlZone(u"https://blocked.com/"), 4);  // the machine's mapping still wins
  const auto mappings = ListZoneMappings();
  // The listing covers both hives, so machine_wide is needed to tell this entry from the user's
  // new one for the same site.
  const auto machine_entry =
      std::find_if(mappings.begin(), mappings.end(), [](const ZoneMapping& m) {
        return m.machine_wide && m.site == "blocked.com" && m.scheme == "*";
      });
  ASSERT_NE(machine_entry, mappings.end());
  EXPECT_EQ(machine_entry->zone, 4u);
  EXPECT_EQ(UserDword(machine_, u"ZoneMap\\Domains\\blocked.com", u"https"), 2u);
}

// Addresses have no domain to be filed under, so each gets a numbered key below Ranges, and the
// second one lands in Range2. Deleting the first leaves a gap in the numbers, and the lookup must
// still find the second.
TEST_F(UrlZoneTest, AddressesGoToRanges) {
  EXPECT_TRUE(AddTrustedSite(u"https://10.0.0.5/"));
  EXPECT_TRUE(AddTrustedSite(u"https://10.0.0.6/"));
  EXPECT_EQ(GetUrlZone(u"https://10.0.0.5/x"), 2);
  EXPECT_EQ(GetUrlZone(u"http://10.0.0.5/x"), 3);
  EXPECT_EQ(UserDword(machine_, u"ZoneMap\\Ranges\\Range2", u"https"), 2u);
  ASSERT_EQ(SetZoneMapping(kZoneTrusted, u"https://10.0.0.5", zone_mapping_flag::kDelete),
            hresult::kOk);
  EXPECT_EQ(GetUrlZone(u"https://10.0.0.5/x"), 3);
  EXPECT_EQ(GetUrlZone(u"https://10.0.0.6/x"), 2);
}

TEST_F(UrlZoneTest, DeletingRemovesEmptyKeysAndOnlyThatZone) {
  ASSERT_EQ(SetZoneMapping(kZoneRestricted, u"https://a.gone.com", zone_mapping_flag::kCreate),
            hresult::kOk);
  // A delete has to name the zone the site is in. With the wrong zone it reports error 2, not
  // found, and changes nothing, which is why the next delete can still succeed.
  EXPECT_EQ(SetZoneMapping(kZoneTrusted, u"https://a.gone.com", zone_mapping_flag::kDelete),
            HResultFromWin32(2));
  EXPECT_EQ(SetZoneMapping(kZoneRestricted, u"https://a.gone.com", zone_mapping_flag::kDelete),
            hresult::kOk);
  RegistryKey key;
  // Not only the subkey a but also its parent gone.com must be gone once nothing is left in it.
  EXPECT_EQ(machine_.root().registry().OpenKey(RegistryRoot::kCurrentUser,
                                               UserPath(u"ZoneMap\\Domains\\gone.com"),
                                               reg_access::kRead, key),
            Win32Error::kFileNotFound);
}

TEST_F(UrlZoneTest, BadPatternsAreRefused) {
  // A wildcard is allowed only as the whole leftmost label above a real domain. The list covers a
  // bare wildcard, one over a top-level domain, a missing host, a wildcard in the middle, one
  // inside a label, and an empty label.
  for (const char16_t* pattern : {u"*", u"*.com", u"https://", u"http://a.*.example.com",
                                  u"https://exa*mple.com", u"https://a..b.com"}) {
    EXPECT_EQ(SetZoneMapping(kZoneTrusted, pattern, zone_mapping_flag::kCreate),
              hresult::kInvalidArg)
        << Utf16ToUtf8(pattern);
  }
  EXPECT_FALSE(AddTrustedSite(u"*.com"));
  // The pattern is valid here, so the refusal is due to zone 5 alone.
  EXPECT_EQ(SetZoneMapping(5, u"https://a.com", zone_mapping_flag::kCreate), hresult::kInvalidArg);
}

TEST_F(UrlZoneTest, WildcardSiteOfAnyScheme) {
  // Trusted sites without the https requirement.
  SetUserDword(machine_, u"Zones\\2", u"Flags", 0x43);
  // A pattern without a scheme is stored under the value name "*", so it matches ftp as well. As
  // with imported wildcards, trusted.org itself is not covered.
  EXPECT_TRUE(AddTrustedSite(u"*.trusted.org"));
  EXPECT_EQ(UserDword(machine_, u"ZoneMap\\Domains\\trusted.org\\*", u"*"), 2u);
  EXPECT_EQ(GetUrlZone(u"ftp://files.trusted.org/"), 2);
  EXPECT_EQ(GetUrlZone(u"http://trusted.org/"), 3);
}

// ---- Proxy ---------------------------------------------------------------------

TEST(ProxyTest, ConnectionFlagsDecide) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  EXPECT_EQ(IsProxyEnabled(nullptr), 0);  // the default: direct with automatic detection
  struct Case {
    std::uint32_t flags;
    std::int32_t enabled;
  };
  for (const auto& c : {Case{proxy_type::kDirect, 0}, Case{proxy_type::kAutoDetect, 0},
                        Case{proxy_type::kDirect | proxy_type::kAutoDetect, 0},
                        Case{proxy_type::kDirect | proxy_type::kProxy, 1},
                        Case{proxy_type::kDirect | proxy_type::kAutoProxyUrl, 1},
                        Case{proxy_type::kProxy | proxy_type::kAutoDetect, 1}}) {
    ConnectionSettings settings;
    settings.flags = c.flags;
    settings.proxy_server = "proxy:3128";
    settings.auto_config_url = "http://127.0.0.1/p.pac";
    ASSERT_EQ(WriteConnectionSettings(u"", settings), hresult::kOk);
    EXPECT_EQ(IsProxyEnabled(nullptr), c.enabled) << c.flags;
    // The older ProxyEnable value follows the proxy bit alone. With a script and no fixed proxy,
    // IsProxyEnabled returns 1 while ProxyEnable is 0.
    EXPECT_EQ(UserDword(machine, u"", u"ProxyEnable"),
              (c.flags & proxy_type::kProxy) != 0 ? 1u : 0u);
  }
}

TEST(ProxyTest, WritesRaiseTheCounterAndKeepTheTail) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  ConnectionSettings before;
  ASSERT_EQ(ReadConnectionSettings(u"", before), hresult::kOk);
  EXPECT_EQ(before.flags, proxy_type::kDirect | proxy_type::kAutoDetect);
  // Starts from what was read so that the tail is passed back unchanged. The copy also carries the
  // old counter, so the increase checked below comes from the write itself.
  ConnectionSettings changed = before;
  changed.flags = proxy_type::kDirect | proxy_type::kProxy;
  changed.proxy_server = "http=web:80;https=secure:443";
  ASSERT_EQ(WriteConnectionSettings(u"", changed), hresult::kOk);
  ConnectionSettings after;
  ASSERT_EQ(ReadConnectionSettings(u"", after), hresult::kOk);
  EXPECT_EQ(after.counter, before.counter + 1);
  EXPECT_EQ(after.tail, before.tail);
  EXPECT_EQ(after.proxy_server, changed.proxy_server);
}

TEST(ProxyTest, DamagedBlobIsDirectAndMissingBlobUsesLegacyValues) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  // Set before the blob is damaged, so the two sources disagree: a blob that cannot be read gives
  // 0 although ProxyEnable is 1. Only when the blob is deleted does ProxyEnable decide, and the
  // result becomes 1.
  SetUserDword(machine, u"", u"ProxyEnable", 1);
  RegistryKey connections;
  ASSERT_EQ(machine.root().registry().OpenKey(RegistryRoot::kCurrentUser, UserPath(u"Connections"),
                                              reg_access::kAllAccess, connections),
            Win32Error::kSuccess);
  const auto damaged = HexDecode("46000000010000000300000050000000");
  ASSERT_EQ(connections.SetValue(u"DefaultConnectionSettings", Platform::RegType::kBinary, damaged),
            Win32Error::kSuccess);
  EXPECT_EQ(IsProxyEnabled(nullptr), 0);
  ASSERT_EQ(connections.DeleteValue(u"DefaultConnectionSettings"), Win32Error::kSuccess);
  EXPECT_EQ(IsProxyEnabled(nullptr), 1);
  // A dial-up connection of its own.
  ConnectionSettings dial_up;
  // No server is set, yet the connection counts as using a proxy, because the flags decide and not
  // the server text.
  dial_up.flags = proxy_type::kDirect | proxy_type::kProxy;
  ASSERT_EQ(WriteConnectionSettings(u"Dial-up", dial_up), hresult::kOk);
  EXPECT_EQ(IsProxyEnabled(u"Dial-up"), 1);
  EXPECT_EQ(IsProxyEnabled(u"Other"), 1);  // no blob: the legacy values
}

}  // namespace
}  // namespace Zerapet::System
