#include "bench/window/full_check_machine.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "common/digest.h"

namespace Zerapet::Bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettingsKey = R"(HKCU\Software\Zerapet\VlmAssistant\Settings)";
constexpr const char* kZone2Key =
    R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Zones\2)";
constexpr const char* kIeMainKey = R"(HKCU\Software\Microsoft\Internet Explorer\Main)";

// The signing control and the driver file the document's items detect, installed in every
// root; their digests are written into the document.
constexpr std::string_view kControlFileContent = "Velmora signing control, benchmark copy\n";
constexpr std::string_view kDriverFileContent = "Velmora key driver, benchmark copy\n";
// Where a 32-bit process under WOW64 (the default profile) finds its in-process servers.
constexpr const char* kControlServerKey =
    R"(HKLM\Software\Classes\Wow6432Node\CLSID\{0D8E4C93-71A2-4B6F-8E15-C3F4A9B27D60}\InprocServer32)";
constexpr const char* kVendorFolder = "Program Files (x86)/Velmora";
constexpr const char* kControlWindowsPath = R"(C:\Program Files (x86)\Velmora\VelmoraSign.ocx)";

// Modelled on the demonstration document: every named check with a list, data texts and
// items of both detect kinds, one of them a key driver (which the page skips for a user
// without a key). @SERVER@ is the loopback TLS server, @CONTROL_MD5@ and @DRIVER_MD5@ the
// digests of the installed files. No "appinfo": an update offer would hold the check with
// its question.
constexpr std::string_view kDocument = R"(<?xml version="1.0" encoding="utf-8"?>
<checkitems base="@SERVER@/files/">
  <config type="registry">
    <entry type="reg_dword" name="2500" value="3">HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Zones\2</entry>
    <entry type="reg_dword" name="1201" value="0">HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Zones\2</entry>
    <entry type="reg_sz" name="Start Page" value="https://www.velmorabank.com.cn/">HKCU\Software\Microsoft\Internet Explorer\Main</entry>
  </config>
  <config type="host">
    <entry>ebank.velmorabank.com.cn</entry>
    <entry>corp.velmorabank.com.cn</entry>
    <entry>localhost</entry>
  </config>
  <config type="cfca"/>
  <config type="dns">
    <entry ip="127.0.0.1">localhost</entry>
  </config>
  <config type="url">
    <entry>@SERVER@/</entry>
    <entry>@SERVER@/files/item.xml</entry>
  </config>
  <config type="trust">
    <entry>@SERVER@</entry>
    <entry>https://*.velmorabank.com.cn</entry>
  </config>
  <config type="compatibility">
    <entry>velmorabank.com.cn</entry>
  </config>

  <data name="bank_url">@SERVER@/</data>
  <data name="per_url">@SERVER@/personal/</data>
  <data name="corp_url">@SERVER@/corporate/</data>

  <item type="pwd_ctrl" name="密码安全控件" cls="ctrl" user="qzkey,lgkey">
    <detect dtype="clsid" version="2.1.0.6">{6B1F7A42-3C55-4E8A-9D0B-5A1C2E7F9034}</detect>
    <installer parameter="/S">controls/VelmoraPwdCtrl.sh</installer>
  </item>
  <item type="sign_ctrl" name="证书签名控件" cls="ctrl" user="qzkey,lgkey">
    <detect dtype="clsid" md5="@CONTROL_MD5@">{0D8E4C93-71A2-4B6F-8E15-C3F4A9B27D60}</detect>
    <installer parameter="/S">controls/VelmoraSignCtrl.sh</installer>
  </item>
  <item type="wdc_key" name="一代USB-Key驱动" cls="key" user="qzkey" keyid="096e0201|096e0304">
    <detect dtype="file" version="1.2.0.8">C:\Windows\System32\WDC_BH_SDK.dll</detect>
    <installer parameter="/S">keys/VelmoraKey1Setup.sh</installer>
  </item>
  <item type="key_tool" name="网银管家" cls="tool" user="qzkey,lgkey">
    <detect dtype="file" md5="@DRIVER_MD5@">%ProgramFiles%\Velmora\VelmoraKey.dll</detect>
    <installer parameter="/S">tools/VelmoraTool.sh</installer>
  </item>
</checkitems>
)";

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

std::string Md5(std::string_view bytes) {
  return DigestHex(static_cast<int>(DigestKind::kMd5), bytes);
}

}  // namespace

FullCheckMachine::FullCheckMachine(std::string vlmctl) : vlmctl_(std::move(vlmctl)) {
  std::error_code created;
  fs::create_directories(base_ / "certificates", created);
  if (created || !Testing::MakeTestCertificates(base_ / "certificates", certificates_)) {
    error_ = "the openssl program could not make the test certificates";
    return;
  }
  server_.emplace(&certificates_, base_ / "files");
  if (!server_->running()) {
    error_ = "the loopback TLS server did not start";
    return;
  }
  std::string document(kDocument);
  ReplaceAll(document, "@SERVER@", server_->base());
  ReplaceAll(document, "@CONTROL_MD5@", Md5(kControlFileContent));
  ReplaceAll(document, "@DRIVER_MD5@", Md5(kDriverFileContent));
  Testing::WriteFile(DocumentFile(), document);
}

std::string FullCheckMachine::DocumentFile() const {
  return (base_ / "files" / "item.xml").string();
}

std::string FullCheckMachine::DocumentUrl() const { return server_->base() + "/files/item.xml"; }

bool FullCheckMachine::Vlmctl(const std::string& root, const std::vector<std::string>& words) {
  std::vector<std::string> argv{vlmctl_, "--root", root};
  argv.insert(argv.end(), words.begin(), words.end());
  const Testing::CommandResult result = Testing::RunCommand(argv, {});
  if (!result.ok()) {
    std::fprintf(stderr, "vlmctl %s failed: %s\n", words.front().c_str(), result.err.c_str());
  }
  return result.ok();
}

// The signing control (registered, with its server file) and the tool's file; the password
// control and the key driver stay missing.
bool FullCheckMachine::InstallSoftware(const std::string& root) {
  const fs::path folder = fs::path(root) / "drive_c" / kVendorFolder;
  Testing::WriteFile(folder / "VelmoraSign.ocx", kControlFileContent);
  Testing::WriteFile(folder / "VelmoraKey.dll", kDriverFileContent);
  return Vlmctl(root, {"reg", "add", kControlServerKey, "/ve", "/t", "REG_SZ", "/d",
                       kControlWindowsPath, "/f"});
}

std::optional<std::string> FullCheckMachine::NextRoot(const RootSettings& settings,
                                                      Testing::Environment& environment) {
  const fs::path run = base_ / ("run-" + std::to_string(++made_));
  const std::string root = (run / "root").string();
  const fs::path runtime = run / "runtime";
  std::error_code error;
  fs::create_directories(runtime, error);
  if (error) return std::nullopt;
  fs::permissions(runtime, fs::perms::owner_all, error);
  const auto setting = [&](const char* name, const char* type, const std::string& data) {
    return Vlmctl(root, {"reg", "add", kSettingsKey, "/v", name, "/t", type, "/d", data, "/f"});
  };
  const bool made =
      Vlmctl(root, {"env", "init"}) &&
      // The document and the "connection" row's public site are the loopback server.
      setting("ConfigUrl", "REG_SZ", DocumentUrl()) &&
      setting("PublicSiteUrl", "REG_SZ", server_->base() + "/status/204") &&
      setting("IsFirstTime", "REG_DWORD", settings.guide_first ? "1" : "0") &&
      // A user without a key: every item but the key drivers is a step of the check.
      setting("other", "REG_DWORD", "1") &&
      Vlmctl(root, {"certs", "import", "--yes", "ROOT", certificates_.ca_file.string()}) &&
      // The registry row passes; the trust, compatibility and cfca rows fail.
      Vlmctl(root, {"reg", "add", kZone2Key, "/v", "2500", "/t", "REG_DWORD", "/d", "3", "/f"}) &&
      Vlmctl(root, {"reg", "add", kZone2Key, "/v", "1201", "/t", "REG_DWORD", "/d", "0", "/f"}) &&
      Vlmctl(root, {"reg", "add", kIeMainKey, "/v", "Start Page", "/t", "REG_SZ", "/d",
                    "https://www.velmorabank.com.cn/", "/f"}) &&
      Vlmctl(root, {"security-center", "add", "antivirus", "Velmora 安全卫士", "--company",
                    "Velmora", "--version", "5.0.1"}) &&
      InstallSoftware(root);
  if (!made) return std::nullopt;
  environment = {{"VLM_ROOT", root}, {"XDG_RUNTIME_DIR", runtime.string()}};
  return root;
}

}  // namespace Zerapet::Bench
