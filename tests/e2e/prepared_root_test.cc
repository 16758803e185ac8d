// The full check, its repairs and an item's installation through the real window, on a
// root prepared with vlmctl so that a known set of rows passes and a known set fails. The
// document is the test's own; its servers are a loopback server of the test.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/digest.h"
#include "platform/pe_image_writer.h"
#include "tests/e2e/fixture.h"
#include "tests/e2e/page_rows.h"
#include "tests/support/run_process.h"

namespace Zerapet::Testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInstalledControl = "{6B1F7A42-3C55-4E8A-9D0B-5A1C2E7F9034}";
constexpr const char* kMissingControl = "{0D8E4C93-71A2-4B6F-8E15-C3F4A9B27D60}";
constexpr const char* kInstalledServer = "C:\\Program Files (x86)\\Velmora\\PwdCtrl.dll";
constexpr const char* kMissingServer = "C:\\Program Files (x86)\\Velmora\\SignCtrl.dll";
constexpr const char* kAntivirus = "Velmora Antivirus";

constexpr const char* kZones =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones";
constexpr const char* kZoneMap =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\Domains";
constexpr const char* kIeMain = "HKCU\\Software\\Microsoft\\Internet Explorer\\Main";
constexpr const char* kHomePagePolicy =
    "HKCU\\Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel";
constexpr const char* kCompatibilityList =
    "HKCU\\Software\\Microsoft\\Internet Explorer\\BrowserEmulation\\ClearableListData";
constexpr const char* kStartPage = "https://www.velmorabank.com.cn/";
constexpr const char* kRedirectedHosts =
    "127.0.0.1 localhost\r\n10.9.8.7 ebank.velmorabank.com.cn\r\n::1 localhost\r\n";

// What a result row shows: its state text, its class ("right", "wrong" or none) and the
// id and label of its repair button (empty when it offers none).
struct RowLook {
  std::string state;
  std::string cls;
  std::string button;
  std::string label;
  bool operator==(const RowLook&) const = default;
};

void PrintTo(const RowLook& look, std::ostream* out) {
  *out << "{" << look.state << ", " << look.cls << ", " << look.button << " " << look.label << "}";
}

using Rows = std::map<std::string, RowLook>;

// The prepared root as the page shows it after the first full check ("other" 1: the two
// controls, no key rows).
const Rows& CheckedRows() {
  static const Rows rows = {
      {"item_registry", {"异常", "wrong", "fix_registry", "修复"}},
      {"item_host", {"异常", "wrong", "fix_host", "修复"}},
      {"item_cfca", {"正常", "right", "", ""}},
      {"item_connection", {"已联网", "right", "", ""}},
      {"item_dns", {"正常", "right", "", ""}},
      {"item_url", {"异常", "wrong", "", ""}},
      {"item_level", {"异常", "wrong", "fix_level", "默认"}},
      {"item_trust", {"异常", "wrong", "fix_trust", "加入"}},
      {"item_home_page", {"锁定", "wrong", "fix_home_page", "解锁"}},
      {"item_compatibility", {"异常", "wrong", "fix_compatibility", "修复"}},
      {"item_antisoftware", {kAntivirus, "", "", ""}},
      {"item_0", {"已安装最新版本", "right", "", ""}},
      {"item_1", {"未安装", "wrong", "install_1", "安装"}},
  };
  return rows;
}

// The rows the one-row repairs mend, and how they look afterwards.
const Rows& RepairedRows() {
  static const Rows rows = {
      {"item_registry", {"正常", "right", "", ""}},
      {"item_level", {"正常", "right", "", ""}},
      {"item_trust", {"正常", "right", "", ""}},
      {"item_home_page", {"未锁定", "right", "", ""}},
      {"item_compatibility", {"正常", "right", "", ""}},
  };
  return rows;
}

// Every checked row of the page as [id, text, class, button id, button text].
std::string ReadRowsScript() {
  std::string script = "return ";
  script += kCheckedRowsQuery;
  script +=
      ".map(function () {"
      "  var row = jQuery(this), button = row.children('.span3');"
      "  return [[this.id, row.children('.span2').text(),"
      "           row.hasClass('right') ? 'right' : row.hasClass('wrong') ? 'wrong' : '',"
      "           button.attr('id') || '', button.text()]];"
      "}).get();";
  return script;
}

class PreparedRootTest : public AssistantTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AssistantTest::SetUp());
    // The network rows pass only where an interface other than loopback has a default
    // route, as on a PC that is on line.
    if (RunVlmctl({"--root", Root(), "probe", "connected"}).exit_code != 0) {
      GTEST_SKIP() << "no network interface with a default route";
    }
    fs::create_directories(temp_ / "served");
    // Ten pieces a tenth of a second apart: the installer's download moves the bar.
    server_ = ServeFolder(temp_ / "served", temp_.path(), {10, std::chrono::milliseconds(100)});
    ASSERT_TRUE(server_.has_value());
    ASSERT_NO_FATAL_FAILURE(PrepareRoot());
  }

  void Vlmctl(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--root", Root()};
    all.insert(all.end(), args.begin(), args.end());
    const auto run = RunVlmctl(all);
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  // The data of a registry value as vlmctl lists it ("REG_SZ    text"); empty when
  // missing. An empty name is the key's default value.
  std::string Value(const std::string& key, const std::string& name,
                    const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--root", Root(), "reg", "query", key};
    if (name.empty()) {
      args.emplace_back("/ve");
    } else {
      args.insert(args.end(), {"/v", name});
    }
    args.insert(args.end(), more.begin(), more.end());
    const auto query = RunVlmctl(args);
    if (query.exit_code != 0) return {};
    const std::string start = "    " + (name.empty() ? std::string("(Default)") : name) + "    ";
    const std::size_t at = query.out.find(start);
    if (at == std::string::npos) return {};
    const std::size_t end = query.out.find('\n', at);
    return query.out.substr(at + start.size(), end - at - start.size());
  }
  fs::path HostFile(const std::string& windows_path) const {
    std::string path = windows_path.substr(3);
    std::replace(path.begin(), path.end(), '\\', '/');
    return fs::path(Root()) / "drive_c" / path;
  }
  fs::path HostsFile() const {
    return fs::path(Root()) / "drive_c/Windows/System32/drivers/etc/hosts";
  }
  fs::path Marker() const { return temp_ / "out" / "installer-ran"; }

  // Whether `vlmctl zones` lists the site's https address in the Trusted sites zone.
  bool TrustedSiteMapped(const std::string& site) {
    const auto zones = RunVlmctl({"--root", Root(), "zones", "--json"});
    const Json answer = Json::parse(zones.out, nullptr, false);
    if (!answer.is_object() || !answer["mappings"].is_array()) return false;
    for (const Json& mapping : answer["mappings"]) {
      if (mapping.value("site", "") == site && mapping.value("scheme", "") == "https" &&
          mapping.value("zone", -1) == 2) {
        return true;
      }
    }
    return false;
  }
  // A control's server file with its version, registered for 32-bit programs.
  void RegisterControl(const char* clsid, const std::string& server) {
    Vlmctl({"reg", "add",
            std::string("HKLM\\SOFTWARE\\Classes\\CLSID\\") + clsid + "\\InprocServer32", "/ve",
            "/d", server, "/f", "/reg:32"});
  }
  static std::string VersionedLibrary(const std::string& version) {
    Platform::PeVersionResource resource;
    EXPECT_TRUE(Platform::ParseFourPartVersion(version, resource.file_version_ms,
                                               resource.file_version_ls));
    resource.product_version_ms = resource.file_version_ms;
    resource.product_version_ls = resource.file_version_ls;
    Platform::PeImageOptions options;
    options.versions = {resource};
    return Platform::BuildPeImage(options);
  }

  // The document: registry values, the bank's host, the CFCA roots, name resolution and
  // services on loopback (one of them on a port where nothing listens), two trusted sites,
  // a compatibility-view site, and two controls, the second with a Linux installer.
  void WriteDocument(const std::string& installer_md5) {
    const std::string address = server_->address;
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<checkitems>\n"
        "<config type=\"registry\">\n"
        "  <entry type=\"reg_dword\" name=\"1201\" value=\"0\">" +
        std::string(kZones) +
        "\\2</entry>\n"
        "  <entry type=\"reg_sz\" name=\"Start Page\" value=\"" +
        kStartPage + "\">" + kIeMain +
        "</entry>\n</config>\n"
        "<config type=\"host\"><entry>ebank.velmorabank.com.cn</entry></config>\n"
        "<config type=\"cfca\"/>\n"
        "<config type=\"dns\"><entry ip=\"127.0.0.1\">localhost</entry>"
        "<entry ip=\"10.0.0.1|127.0.0.1\">127.0.0.1</entry></config>\n"
        "<config type=\"url\"><entry>" +
        address + "</entry><entry>http://127.0.0.1:1/</entry></config>\n" +
        "<config type=\"trust\"><entry>https://*.velmoraonline.com</entry>"
        "<entry>https://*.velmorabank.com.cn</entry></config>\n"
        "<config type=\"compatibility\"><entry>velmorabank.com.cn</entry></config>\n"
        "<item type=\"pwd_ctrl\" name=\"密码安全控件\" cls=\"ctrl\" user=\"qzkey,lgkey\">\n"
        "  <detect dtype=\"clsid\" version=\"2.1.0.6\">" +
        kInstalledControl +
        "</detect>\n</item>\n"
        "<item type=\"sign_ctrl\" name=\"证书签名控件\" cls=\"ctrl\" user=\"qzkey,lgkey\">\n"
        "  <detect dtype=\"clsid\" version=\"3.0.2.1\">" +
        kMissingControl + "</detect>\n  <installer md5=\"" + installer_md5 + "\">" + address +
        "sign_setup.sh</installer>\n</item>\n</checkitems>\n";
    WriteFile(temp_ / "item.xml", document);
    ASSERT_NO_FATAL_FAILURE(SetSetting("ConfigUrl", "REG_SZ", (temp_ / "item.xml").string()));
  }

  // The second control's installer: it puts the control's server file in place, registers
  // it through vlmctl and leaves a marker. Padded, so that its download comes in pieces.
  std::string WriteInstaller() {
    WriteFile(temp_ / "payload.dll", VersionedLibrary("3.0.2.1"));
    const fs::path server = HostFile(kMissingServer);
    std::string script = "#!/bin/sh\nset -e\n";
    for (int line = 0; line < 800; ++line) script += "# " + std::string(60, '=') + "\n";
    script += "mkdir -p '" + server.parent_path().string() + "'\ncp '" +
              (temp_ / "payload.dll").string() + "' '" + server.string() + "'\n'" + VlmctlPath() +
              "' --root '" + Root() + "' reg add 'HKLM\\SOFTWARE\\Classes\\CLSID\\" +
              kMissingControl + "\\InprocServer32' /ve /d '" + kMissingServer +
              "' /f /reg:32 >/dev/null\n: > '" + Marker().string() + "'\n";
    WriteFile(temp_ / "served" / "sign_setup.sh", script);
    return DigestHex(1, script);
  }

  void PrepareRoot() {
    ASSERT_NO_FATAL_FAILURE(WriteDocument(WriteInstaller()));
    // In one import: the settings of an "other" user whose public web site is the loopback
    // server (the machine is on line); one registry value of the document right and one
    // wrong; the Internet zone below its recommended level; the home page locked by policy;
    // one of the two trusted sites in the Trusted sites zone already.
    std::string settings = "Windows Registry Editor Version 5.00\r\n";
    const auto add = [&](const std::string& key, const std::string& value) {
      settings += "\r\n[HKEY_CURRENT_USER" + key.substr(std::string_view("HKCU").size()) + "]\r\n" +
                  value + "\r\n";
    };
    add(kSettingsKey, "\"IsFirstTime\"=dword:00000000\r\n\"other\"=dword:00000001");
    add(kSettingsKey, "\"PublicSiteUrl\"=\"" + server_->address + "\"");
    add(std::string(kZones) + "\\2", "\"1201\"=dword:00000000");
    add(kIeMain, "\"Start Page\"=\"http://example.invalid/\"");
    add(std::string(kZones) + "\\3", "\"CurrentLevel\"=dword:00010000");
    add(kHomePagePolicy, "\"HomePage\"=dword:00000001");
    add(std::string(kZoneMap) + "\\velmoraonline.com\\*", "\"https\"=dword:00000002");
    WriteFile(temp_ / "prepared.reg", settings);
    ASSERT_NO_FATAL_FAILURE(Vlmctl({"reg", "import", (temp_ / "prepared.reg").string()}));
    ASSERT_NO_FATAL_FAILURE(Vlmctl({"security-center", "add", "antivirus", kAntivirus}));
    // The CFCA certificates as the row's own import puts them.
    if (with_cfca_) {
      ASSERT_NO_FATAL_FAILURE(Vlmctl(
          {"command", "--yes", "--config", (temp_ / "item.xml").string(), "do_fix", "\"cfca\""}));
    }
    WriteFile(HostsFile(), kRedirectedHosts);
    // The first control installed with the version the document asks for.
    const fs::path installed = HostFile(kInstalledServer);
    fs::create_directories(installed.parent_path());
    WriteFile(installed, VersionedLibrary("2.1.0.6"));
    ASSERT_NO_FATAL_FAILURE(RegisterControl(kInstalledControl, kInstalledServer));
  }

  void StartCheckedPage() {
    ASSERT_NO_FATAL_FAILURE(StartSession());
    ASSERT_TRUE(WaitForCheckEnd()) << "status: " << TextOf("status_check");
  }

  Rows ShownRows() {
    Rows rows;
    const Json shown = Run(ReadRowsScript());
    EXPECT_TRUE(shown.is_array()) << shown.dump();
    if (!shown.is_array()) return rows;
    for (const Json& row : shown) {
      rows[row[0].get<std::string>()] = {row[1].get<std::string>(), row[2].get<std::string>(),
                                         row[3].get<std::string>(), row[4].get<std::string>()};
    }
    return rows;
  }

  // `vlmctl check --json` on the same root and document, as page rows: id to the shown
  // text and whether the row passed.
  std::map<std::string, std::pair<std::string, bool>> HeadlessRows() {
    std::map<std::string, std::pair<std::string, bool>> rows;
    const auto check = RunVlmctl({"--root", Root(), "check", "--json"});
    EXPECT_TRUE(check.exit_code == 0 || check.exit_code == 1) << check.err;
    const Json answer = Json::parse(check.out, nullptr, false);
    EXPECT_TRUE(answer.is_array()) << check.out;
    if (!answer.is_array()) return rows;
    for (const Json& row : answer) {
      std::string name = row["name"].get<std::string>();
      if (name.rfind("item ", 0) == 0) name = name.substr(5);
      rows["item_" + name] = {row["text"].get<std::string>(), row["passed"].get<bool>()};
    }
    return rows;
  }

  // The page's rows and vlmctl's agree: the same rows, the same texts, the same verdicts
  // (the antivirus row has none on the page).
  void ExpectHeadlessCheckAgrees(const Rows& shown) {
    const auto headless = HeadlessRows();
    std::map<std::string, std::pair<std::string, bool>> page;
    for (const auto& [id, look] : shown) {
      page[id] = {look.state, id == "item_antisoftware"
                                  ? headless.count(id) > 0 && headless.at(id).second
                                  : look.cls == "right"};
    }
    EXPECT_EQ(page, headless);
  }

  std::optional<StaticServer> server_;
  bool with_cfca_ = true;  // the CFCA certificates are in their stores
};

TEST_F(PreparedRootTest, FullCheckShowsThePreparedMachine) {
  ASSERT_NO_FATAL_FAILURE(StartCheckedPage());
  EXPECT_EQ(TextOf("progress_text"), "100%");
  EXPECT_EQ(TextOf("net"), "已联网");
  const Rows shown = ShownRows();
  EXPECT_EQ(shown, CheckedRows());
  EXPECT_TRUE(TrustedSiteMapped("*.velmoraonline.com"));
  EXPECT_FALSE(TrustedSiteMapped("*.velmorabank.com.cn"));
  ExpectHeadlessCheckAgrees(shown);
}

TEST_F(PreparedRootTest, EachRepairButtonMendsItsRowAndItsSetting) {
  ASSERT_NO_FATAL_FAILURE(StartCheckedPage());
  for (const auto& [row, look] : RepairedRows()) {
    const std::string button = CheckedRows().at(row).button;
    SCOPED_TRACE(button);
    const auto fix = session().FindElement("#" + button);
    ASSERT_TRUE(fix) << fix.error;
    ASSERT_TRUE(session().Click(*fix));
    ASSERT_TRUE(WaitFor("return jQuery('#" + row + "').hasClass('right');")) << StateOf(row);
  }
  LetQuietPeriodPass();
  Rows expected = CheckedRows();
  for (const auto& [row, look] : RepairedRows()) expected[row] = look;
  const Rows shown = ShownRows();
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(TextOf("status_check"), "检测完成");

  // The settings themselves changed; the rows not repaired kept theirs.
  EXPECT_EQ(Value(kIeMain, "Start Page"), std::string("REG_SZ    ") + kStartPage);
  EXPECT_EQ(Value(std::string(kZones) + "\\3", "CurrentLevel"), "REG_DWORD    0x11500");
  EXPECT_EQ(Value(kHomePagePolicy, "HomePage"), "REG_DWORD    0x0");
  EXPECT_NE(Value(kCompatibilityList, "UserFilter"), "");
  EXPECT_TRUE(TrustedSiteMapped("*.velmorabank.com.cn"));
  EXPECT_TRUE(TrustedSiteMapped("*.velmoraonline.com"));
  EXPECT_EQ(ReadFile(HostsFile()), kRedirectedHosts);
  EXPECT_FALSE(fs::exists(Marker()));
  ExpectHeadlessCheckAgrees(shown);

  // A second full check of the same run shows the mended machine alike; the network was
  // there from the start, so its connection check does not restart the program.
  Run(kRecordStatus);
  const auto again = session().FindElement("#aa");
  ASSERT_TRUE(again) << again.error;
  ASSERT_TRUE(session().Click(*again));
  ASSERT_TRUE(
      WaitFor("var begun = e2eStatus.indexOf('正在检测');"
              "return begun >= 0 && e2eStatus.indexOf('检测完成', begun) > begun;"))
      << Run("return e2eStatus;").dump();
  EXPECT_FALSE(ProcessGone(program_pid()));
  EXPECT_EQ(ShownRows(), expected);
}

TEST_F(PreparedRootTest, RepairAllMendsEveryRepairableRowAndInstallsTheMissingItem) {
  ASSERT_NO_FATAL_FAILURE(StartCheckedPage());
  // Every text status_check shows from now on.
  Run(kRecordStatus);
  const auto fix_all = session().FindElement("#fixall");
  ASSERT_TRUE(fix_all) << fix_all.error;
  ASSERT_TRUE(session().Click(*fix_all));

  Rows expected = CheckedRows();
  for (const auto& [row, look] : RepairedRows()) expected[row] = look;
  expected["item_host"] = {"正常", "right", "", ""};
  expected["item_1"] = {"已安装最新版本", "right", "", ""};
  ASSERT_TRUE(
      WaitFor("return e2eStatus.indexOf('设置完成') >= 0 &&"
              "       jQuery('#item_1').hasClass('right');"))
      << Run("return e2eStatus;").dump() << " " << StateOf("item_1");
  // No row but the two cache rows offers a button any more.
  const std::string repair_buttons = "jQuery('.span3:visible').not('#fix_sslcache, #fix_iecache')";
  ASSERT_TRUE(WaitFor("return " + repair_buttons + ".length === 0;"))
      << Run("return " + repair_buttons + ".map(function () { return this.id; }).get();").dump();
  LetQuietPeriodPass();
  const Rows shown = ShownRows();
  EXPECT_EQ(shown, expected);
  const Json statuses = Run("return e2eStatus;");
  EXPECT_EQ(statuses.front(), "正在设置...");

  EXPECT_EQ(ReadFile(HostsFile()), "127.0.0.1 localhost\r\n::1 localhost\r\n");
  EXPECT_EQ(Value(kIeMain, "Start Page"), std::string("REG_SZ    ") + kStartPage);
  EXPECT_EQ(Value(std::string(kZones) + "\\3", "CurrentLevel"), "REG_DWORD    0x11500");
  EXPECT_EQ(Value(kHomePagePolicy, "HomePage"), "REG_DWORD    0x0");
  EXPECT_NE(Value(kCompatibilityList, "UserFilter"), "");
  EXPECT_TRUE(TrustedSiteMapped("*.velmorabank.com.cn"));
  EXPECT_TRUE(TrustedSiteMapped("*.velmoraonline.com"));
  EXPECT_TRUE(fs::exists(Marker()));
  ExpectHeadlessCheckAgrees(shown);
}

TEST_F(PreparedRootTest, InstallingAnItemMovesTheBarAndThenTheRowPasses) {
  ASSERT_NO_FATAL_FAILURE(StartCheckedPage());
  Run(kRecordProgress);
  const auto install = session().FindElement("#install_1");
  ASSERT_TRUE(install) << install.error;
  ASSERT_TRUE(session().Click(*install));
  ASSERT_TRUE(WaitForText("status_check", "安装成功")) << TextOf("status_check");

  // The item's download, reported with its page index, climbs in steps below 100 and
  // ends at 100.
  const Json calls = Run("return e2eProgress;");
  ASSERT_TRUE(calls.is_array());
  std::vector<int> percents;
  for (const Json& call : calls) {
    EXPECT_EQ(call[1], 1) << call.dump();
    EXPECT_EQ(call[2], true) << call.dump();
    percents.push_back(call[0].get<int>());
  }
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end(), std::less_equal<>()))
      << calls.dump();
  EXPECT_GE(std::count_if(percents.begin(), percents.end(), [](int p) { return p > 0 && p < 100; }),
            3)
      << calls.dump();
  EXPECT_EQ(percents.back(), 100) << calls.dump();

  EXPECT_EQ(ShownRows().at("item_1"), (RowLook{"已安装最新版本", "right", "", ""}));
  EXPECT_TRUE(fs::exists(Marker()));
  EXPECT_EQ(
      Value(std::string("HKLM\\SOFTWARE\\Classes\\CLSID\\") + kMissingControl + "\\InprocServer32",
            "", {"/reg:32"}),
      std::string("REG_SZ    ") + kMissingServer);
}

TEST_F(PreparedRootTest, AnInstallerWhoseDigestDoesNotMatchIsNotRun) {
  ASSERT_NO_FATAL_FAILURE(WriteDocument(std::string(32, '0')));
  ASSERT_NO_FATAL_FAILURE(StartCheckedPage());
  const auto install = session().FindElement("#install_1");
  ASSERT_TRUE(install) << install.error;
  ASSERT_TRUE(session().Click(*install));
  ASSERT_TRUE(WaitForText("status_check", "安装失败")) << TextOf("status_check");
  LetQuietPeriodPass();
  EXPECT_FALSE(fs::exists(Marker()));
  EXPECT_EQ(ShownRows().at("item_1"), CheckedRows().at("item_1"));
}

// The same root without the CFCA certificates: the row offers their import, which asks
// before it adds a root certificate, as Windows does.
class CfcaImportTest : public PreparedRootTest {
 protected:
  CfcaImportTest() { with_cfca_ = false; }

  bool StoreHolds(const std::string& store, const std::string& organization) {
    const auto listed = RunVlmctl({"--root", Root(), "certs", "list", store});
    return listed.out.find("O=" + organization + "\n") != std::string::npos;
  }
};

TEST_F(CfcaImportTest, ImportAsksForEachRootAndThenTheRowPasses) {
  ASSERT_NO_FATAL_FAILURE(StartCheckedPage());
  ASSERT_EQ(ShownRows().at("item_cfca"), (RowLook{"异常", "wrong", "fix_cfca", "导入"}));
  const auto fix = session().FindElement("#fix_cfca");
  ASSERT_TRUE(fix) << fix.error;
  ASSERT_TRUE(session().Click(*fix));

  // Each question box beside the window is answered with its default button, "是".
  std::map<XWindowId, std::string> boxes;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const XWindowId box : input_.FindWindowsByPid(program_pid())) {
          if (box == window()) continue;
          boxes.emplace(box, input_.WindowName(box).value_or(""));
          input_.KeyToWindow(box, {"Return"});
        }
        return boxes.size() >= 2 && input_.WindowCountOfPid(program_pid()) == 1 &&
               StateOf("item_cfca") == "正常";
      },
      kDeadline))
      << StateOf("item_cfca") << " after " << boxes.size() << " boxes";
  LetQuietPeriodPass();
  EXPECT_EQ(input_.WindowCountOfPid(program_pid()), 1);
  // One question for each of the two roots ("CFCA Root CA" and "CFCA GT CA").
  EXPECT_EQ(boxes.size(), 2U);
  for (const auto& [box, title] : boxes) EXPECT_EQ(title, "安全警告");
  EXPECT_EQ(ShownRows().at("item_cfca"), (RowLook{"正常", "right", "", ""}));
  EXPECT_TRUE(StoreHolds("ROOT", "CFCA Root CA"));
  EXPECT_TRUE(StoreHolds("CA", "CFCA Policy CA"));
  EXPECT_EQ(RunVlmctl({"--root", Root(), "command", "--config", (temp_ / "item.xml").string(),
                       "do_check", "\"cfca\""})
                .out,
            "{\"type\":\"bool\",\"value\":true}\n");
}

// The installed control switched off in the browser: its row offers "修复", which switches
// it on again without installing anything.
TEST_F(PreparedRootTest, RepairSwitchesADisabledControlOnAgain) {
  const std::string settings =
      std::string("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Ext\\Settings\\") +
      kInstalledControl;
  ASSERT_NO_FATAL_FAILURE(
      Vlmctl({"reg", "add", settings, "/v", "Flags", "/t", "REG_DWORD", "/d", "1", "/f"}));
  ASSERT_NO_FATAL_FAILURE(StartCheckedPage());
  ASSERT_EQ(ShownRows().at("item_0"), (RowLook{"已禁用", "wrong", "install_0", "修复"}));
  const auto repair = session().FindElement("#install_0");
  ASSERT_TRUE(repair) << repair.error;
  ASSERT_TRUE(session().Click(*repair));
  ASSERT_TRUE(WaitForText("status_check", "安装成功")) << TextOf("status_check");
  const Rows shown = ShownRows();
  EXPECT_EQ(shown.at("item_0"), CheckedRows().at("item_0"));
  EXPECT_EQ(shown.at("item_1"), CheckedRows().at("item_1"));
  EXPECT_EQ(Value(settings, "Flags"), "");
  EXPECT_FALSE(fs::exists(Marker()));
}

}  // namespace
}  // namespace Zerapet::Testing
