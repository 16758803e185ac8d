// vlmctl env init --import, run as a real process: roots made from exports
// written the way regedit writes them (fixtures/import, and a certificate
// export made here with certificates made by OpenSSL), then read by the
// commands that audit the PC.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/hex.h"
#include "common/utf.h"
#include "platform/x509_certificate.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tools/certificate_maker/certificate_maker.h"

namespace Zerapet::Testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kSettingsKey = "HKCU\\Software\\Zerapet\\VlmAssistant\\Settings";

constexpr const char* kDocument = R"(<checkitems>
  <config type="registry">
    <entry type="reg_sz" name="Bits" value="32">HKEY_LOCAL_MACHINE\SOFTWARE\Velmora\Assistant</entry>
    <entry type="reg_sz" name="Bits" value="64" bit="64">HKEY_LOCAL_MACHINE\SOFTWARE\Velmora\Assistant</entry>
    <entry type="reg_sz" name="Banner" value="维尔莫拉银行">HKEY_LOCAL_MACHINE\SOFTWARE\Policies\Velmora</entry>
  </config>
  <config type="cfca"/>
  <config type="trust">
    <entry>https://ebank.velmorabank.com.cn</entry>
  </config>
</checkitems>
)";

std::string Fixture(const std::string& name) {
  return std::string(VLMCTL_IMPORT_FIXTURES) + "/" + name;
}

// "name"=hex:... as regedit lays it out: lines wrapped before column 80 with
// ",\" and continued after two blanks.
std::string RegeditHex(const std::string& prefix, const Bytes& bytes) {
  std::string text;
  std::string line = prefix;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool last = i + 1 == bytes.size();
    const std::string piece = HexEncode(Bytes{bytes[i]}) + (last ? "" : ",");
    if (line.size() + piece.size() > 78 && !last) {
      text += line + "\\\r\n";
      line = "  ";
    }
    line += piece;
  }
  return text + line + "\r\n";
}

// UTF-16LE with a byte-order mark, as regedit writes version 5 files.
std::string Utf16File(const std::string& utf8) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : Utf8ToUtf16(utf8)) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

void AppendLe32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A serialized certificate as Windows keeps it in "Blob": property elements
// {id, encoding 1, length, bytes}; the certificate (property 32) comes after
// others, as in the blobs Windows writes.
Bytes WindowsBlob(const Bytes& der) {
  const Bytes sha1 = HexDecode(Platform::DescribeCertificate(der)->thumbprint);
  Bytes blob;
  for (const auto& [id, bytes] : std::vector<std::pair<std::uint32_t, Bytes>>{
           {0x03, sha1}, {0x0B, Bytes{0x43, 0x00, 0x00, 0x00}}, {0x20, der}}) {
    AppendLe32(blob, id);
    AppendLe32(blob, 1);
    AppendLe32(blob, static_cast<std::uint32_t>(bytes.size()));
    blob.insert(blob.end(), bytes.begin(), bytes.end());
  }
  return blob;
}

struct ExportedCertificate {
  std::string store_key;  // e.g. HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\SystemCertificates\AuthRoot
  std::string thumbprint;
  Bytes blob;
};

std::string CertificateExport(const std::vector<ExportedCertificate>& certificates) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  for (const auto& certificate : certificates) {
    text += "[" + certificate.store_key + "\\Certificates\\" + certificate.thumbprint + "]\r\n";
    text += RegeditHex("\"Blob\"=hex:", certificate.blob) + "\r\n";
  }
  return Utf16File(text);
}

class VlmctlEnvImportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The certificates the "cfca" row looks for, by organization or name.
    for (const char* organization : {"CFCA Root CA", "CFCA Policy CA", "CFCA Operation CA",
                                     "CFCA Operation CA1", "CFCA Operation CA2"}) {
      cfca_.push_back(Make({{"C", "CN"}, {"O", organization}, {"CN", organization}}));
    }
    cfca_.push_back(Make({{"C", "CN"}, {"O", "China Financial CA"}, {"CN", "CFCA GT CA"}}));
    users_root_ = Make({{"C", "CN"}, {"O", "Velmora Test"}, {"CN", "Velmora Test Root"}});
  }
  static Bytes Make(const CertificateMaker::Name& subject) {
    auto made = CertificateMaker::Make({subject, "20100101000000Z", "20400101000000Z", true});
    EXPECT_TRUE(made.has_value());
    return made ? made->der : Bytes{};
  }
  static std::string Thumbprint(const Bytes& der) {
    return Platform::DescribeCertificate(der)->thumbprint;
  }
  static ExportedCertificate Exported(const std::string& store_key, const Bytes& der) {
    return {store_key, Thumbprint(der), WindowsBlob(der)};
  }

  // The machine's stores hold the CFCA certificates, the user's store one
  // root of its own; a damaged entry sits in the machine's ROOT.
  std::string WriteCertificateExport() {
    const std::string machine = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SystemCertificates\\";
    const std::string policy =
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\SystemCertificates\\";
    std::vector<ExportedCertificate> certificates = {
        Exported("HKEY_CURRENT_USER\\Software\\Microsoft\\SystemCertificates\\Root", users_root_),
        Exported(machine + "AuthRoot", cfca_[0]),
        {machine + "ROOT", std::string(40, '0'), Bytes{0x20, 0x00, 0x00, 0x00, 0x01}},
        Exported(policy + "Root", cfca_[5]),
        Exported(machine + "CA", cfca_[5]),
    };
    for (std::size_t i = 1; i < 5; ++i) certificates.push_back(Exported(machine + "CA", cfca_[i]));
    const auto path = temp_ / "certificates.reg";
    WriteFile(path, CertificateExport(certificates));
    return path.string();
  }

  ProcessResult Vlmctl(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--root", root_});
    return RunVlmctl(args);
  }
  ProcessResult Init(const std::vector<std::string>& files) const {
    std::vector<std::string> args = {"env", "init", "--import"};
    args.insert(args.end(), files.begin(), files.end());
    return Vlmctl(args);
  }
  // The rows of `vlmctl check --json` by name: passed or not.
  std::map<std::string, bool> CheckRows() const {
    // Nothing leaves the machine: the connection row asks a closed port.
    for (const char* name : {"PublicSiteUrl", "ConfigUrl"}) {
      EXPECT_EQ(Vlmctl({"reg", "add", kSettingsKey, "/v", name, "/t", "REG_SZ", "/d",
                        "http://127.0.0.1:1/", "/f"})
                    .exit_code,
                0);
    }
    WriteFile(temp_ / "doc.xml", kDocument);
    const auto result = Vlmctl({"check", "--json", "--config", (temp_ / "doc.xml").string()});
    const auto rows = nlohmann::json::parse(result.out, nullptr, false);
    std::map<std::string, bool> passed;
    if (!rows.is_array()) {
      ADD_FAILURE() << result.out << result.err;
      return passed;
    }
    for (const auto& row : rows) passed[row["name"].get<std::string>()] = row["passed"].get<bool>();
    return passed;
  }

  static inline std::vector<Bytes> cfca_;
  static inline Bytes users_root_;
  TempDir temp_;
  std::string root_ = (temp_ / "pc").string();
};

TEST_F(VlmctlEnvImportTest, APcFromItsExportsIsAuditedOffline) {
  const auto init =
      Init({Fixture("internet-settings.reg"), Fixture("policies.reg"), Fixture("services.reg"),
            Fixture("software.reg"), WriteCertificateExport()});
  ASSERT_EQ(init.exit_code, 0) << init.err;
  for (const std::string& expected : std::vector<std::string>{
           "made environment root " + root_ + " from profile win7-sp1-x64\n",
           "internet-settings.reg: 5 keys and 7 values written, 0 keys and 1 value deleted\n",
           "policies.reg: 2 keys and 2 values written, 1 key and 0 values deleted\n",
           "services.reg: 7 keys and 19 values written, 0 keys and 0 values deleted\n"
           "  5 keys of ControlSet001 (the current control set) written to CurrentControlSet\n",
           "certificates.reg: 9 keys and 9 values written, 0 keys and 0 values deleted\n"}) {
    EXPECT_NE(init.out.find(expected), std::string::npos) << expected << "\n" << init.out;
  }

  // Internet Settings: the trusted site, the Internet zone's level, the
  // proxy; the later file's deletion took the mapping the earlier one made.
  const auto zones = Vlmctl({"zones", "--json"});
  ASSERT_EQ(zones.exit_code, 0) << zones.err;
  const auto json = nlohmann::json::parse(zones.out);
  ASSERT_EQ(json["mappings"].size(), 1u) << zones.out;
  EXPECT_EQ(json["mappings"][0]["site"], "ebank.velmorabank.com.cn");
  EXPECT_EQ(json["mappings"][0]["zone"], 2);
  EXPECT_EQ(json["zones"][3]["current_template"], "high");
  EXPECT_EQ(json["proxy"]["in_use"], true);
  EXPECT_EQ(json["proxy"]["server"], "proxy.velmora.test:8080");
  EXPECT_EQ(json["proxy"]["bypass"], "<local>");

  // ControlSet001, the current one, is what the service control manager
  // reads; ControlSet002 is not. Odd values read as Windows' defaults.
  const auto services = Vlmctl({"service", "list"});
  ASSERT_EQ(services.exit_code, 0) << services.err;
  for (const char* expected : {"\nVelmoraGuard                    auto      running ",
                               "\nVelmoraOdd                      demand    stopped ",
                               "\nVelmoraNoStart                  demand    stopped ",
                               "\nVelmoraOff                      disabled  stopped "}) {
    EXPECT_NE(services.out.find(expected), std::string::npos) << expected << "\n" << services.out;
  }
  EXPECT_EQ(services.out.find("VelmoraStale"), std::string::npos) << services.out;

  // The 64-bit PC's two views: Wow6432Node is the 32-bit program's.
  const std::string assistant = "HKLM\\SOFTWARE\\Velmora\\Assistant";
  EXPECT_NE(Vlmctl({"reg", "query", assistant, "/v", "Bits", "/reg:32"}).out.find("REG_SZ    32"),
            std::string::npos);
  EXPECT_NE(Vlmctl({"reg", "query", assistant, "/v", "Bits", "/reg:64"}).out.find("REG_SZ    64"),
            std::string::npos);

  // The user's ROOT as programs see it: the user's own first, then the
  // machine's stores, the damaged entry shown as such.
  const auto roots = Vlmctl({"certs", "list", "ROOT"});
  ASSERT_EQ(roots.exit_code, 0) << roots.err;
  const std::string machine = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SystemCertificates\\";
  const std::string expected_order[] = {
      "Thumbprint: " + Thumbprint(users_root_) + "\nSubject:    C=CN, O=Velmora Test",
      "Thumbprint: " + std::string(40, '0') + "\nStore:      " + machine +
          "ROOT\nDamaged:    no readable certificate\n",
      "Thumbprint: " + Thumbprint(cfca_[0]) + "\nStore:      " + machine + "AuthRoot\n",
      "Thumbprint: " + Thumbprint(cfca_[5]) +
          "\nStore:      "
          "HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\SystemCertificates\\ROOT\n"};
  std::size_t at = 0;
  for (const std::string& expected : expected_order) {
    const std::size_t found = roots.out.find(expected, at);
    ASSERT_NE(found, std::string::npos) << expected << "\n" << roots.out;
    at = found + expected.size();
  }

  const auto rows = CheckRows();
  EXPECT_TRUE(rows.at("registry"));
  EXPECT_TRUE(rows.at("cfca"));
  EXPECT_TRUE(rows.at("trust"));
  EXPECT_FALSE(rows.at("home_page"));  // the policy locks it
  EXPECT_FALSE(rows.at("level"));      // the Internet zone is at "high"
}

TEST_F(VlmctlEnvImportTest, RowsFailWhereTheExportsLackTheState) {
  const auto init = Init({Fixture("services.reg")});
  ASSERT_EQ(init.exit_code, 0) << init.err;
  const auto rows = CheckRows();
  EXPECT_FALSE(rows.at("registry"));
  EXPECT_FALSE(rows.at("cfca"));
  EXPECT_FALSE(rows.at("trust"));
  EXPECT_TRUE(rows.at("home_page"));
  EXPECT_TRUE(rows.at("level"));
}

TEST_F(VlmctlEnvImportTest, ServiceChecksOfImportedServices) {
  ASSERT_EQ(Init({Fixture("services.reg")}).exit_code, 0);
  const struct {
    const char* service;
    bool running;
  } cases[] = {
      {"VelmoraGuard", true}, {"VelmoraOdd", false},   {"VelmoraNoStart", false},
      {"VelmoraOff", false},  {"VelmoraStale", false},
  };
  for (const auto& c : cases) {
    WriteFile(temp_ / "service.xml", std::string("<checkitems><config type=\"service\"><entry>") +
                                         c.service + "</entry></config></checkitems>");
    const auto check = Vlmctl(
        {"command", "--config", (temp_ / "service.xml").string(), "do_check", "\"service\""});
    EXPECT_EQ(check.exit_code, 0) << c.service << "\n" << check.err;
    EXPECT_EQ(check.out,
              std::string("{\"type\":\"bool\",\"value\":") + (c.running ? "true" : "false") + "}\n")
        << c.service;
  }
}

TEST_F(VlmctlEnvImportTest, AFileThatCannotBeImportedLeavesNoRoot) {
  const struct {
    std::vector<std::string> files;
    std::string message;
  } cases[] = {
      {{Fixture("software.reg"), Fixture("missing.reg")},
       "cannot read " + Fixture("missing.reg") + "; no environment root was made\n"},
      {{Fixture("software.reg"), Fixture("bad-line.reg")},
       Fixture("bad-line.reg") + ": line 7: dword: needs 1 to 8 hexadecimal digits\n"},
      {{Fixture("not-a-reg.reg")}, Fixture("not-a-reg.reg") + ": line 1: not a registration file"},
      {{Fixture("services.reg"), Fixture("unknown-hive.reg")},
       Fixture("unknown-hive.reg") + ": line 3: unknown root key \"HKEY_PERFORMANCE_DATA\"\n"},
  };
  for (const auto& c : cases) {
    const auto init = Init(c.files);
    EXPECT_EQ(init.exit_code, 1) << c.message;
    EXPECT_NE(init.err.find(c.message), std::string::npos) << c.message << "\n" << init.err;
    EXPECT_EQ(init.out, "");
    EXPECT_FALSE(std::filesystem::exists(root_)) << c.message;
  }

  // A folder that was there keeps what it held, and only that.
  WriteFile(temp_ / "pc" / "notes.txt", "the user's");
  ASSERT_EQ(Init({Fixture("bad-line.reg")}).exit_code, 1);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(root_)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(ReadFile(temp_ / "pc" / "notes.txt"), "the user's");
}

// Exports of a Windows of the other width are imported, with a warning that
// names the file, its sign and the profiles of that width.
TEST_F(VlmctlEnvImportTest, ExportsOfTheOtherWidthAreImportedWithAWarning) {
  const auto x86_environment = temp_ / "environment.reg";
  WriteFile(x86_environment,
            Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
                      "[HKEY_LOCAL_MACHINE\\SYSTEM\\ControlSet001\\Control\\Session "
                      "Manager\\Environment]\r\n\"PROCESSOR_ARCHITECTURE\"=\"x86\"\r\n"));
  const struct {
    std::vector<std::string> args;
    std::string warning;  // empty: none
  } cases[] = {
      {{"--profile", "xp-sp3-x86", "--import", Fixture("software.reg")},
       "warning: " + Fixture("software.reg") +
           " comes from a 64-bit Windows (a Wow6432Node key) but profile xp-sp3-x86 is 32-bit"},
      {{"--import", x86_environment.string()},
       "warning: " + x86_environment.string() +
           " comes from a 32-bit Windows (PROCESSOR_ARCHITECTURE x86) but profile win7-sp1-x64 "
           "is 64-bit"},
      {{"--import", Fixture("software.reg")}, ""},
      {{"--profile", "xp-sp3-x86", "--import", x86_environment.string()}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.args.front());
    std::filesystem::remove_all(root_);
    std::vector<std::string> args = {"env", "init"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto init = Vlmctl(args);
    EXPECT_EQ(init.exit_code, 0) << init.err;
    EXPECT_NE(init.out.find("made environment root"), std::string::npos) << init.out;
    if (c.warning.empty()) {
      EXPECT_EQ(init.err, "");
      continue;
    }
    EXPECT_NE(init.err.find(c.warning), std::string::npos) << init.err;
    const bool wants_64bit = c.warning.find("a 64-bit Windows") != std::string::npos;
    EXPECT_NE(
        init.err.find(wants_64bit ? "win7-sp1-x64" : "xp-sp3-x86", init.err.find("--profile")),
        std::string::npos)
        << init.err;
  }
}

TEST_F(VlmctlEnvImportTest, AnExistingRootIsRefusedAndKept) {
  ASSERT_EQ(Vlmctl({"env", "init", "--profile", "xp-sp3-x86"}).exit_code, 0);
  const auto again = Init({Fixture("software.reg")});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("already holds an environment root"), std::string::npos) << again.err;
  const auto info = Vlmctl({"env", "info"});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("xp-sp3-x86"), std::string::npos) << info.out;
  EXPECT_EQ(Vlmctl({"reg", "query", "HKLM\\SOFTWARE\\Velmora\\Assistant"}).exit_code, 1);

  const auto bare = Vlmctl({"env", "init", "--import"});
  EXPECT_EQ(bare.exit_code, 2);
  EXPECT_NE(bare.err.find("--import needs at least one .reg file"), std::string::npos);
}

}  // namespace
}  // namespace Zerapet::Testing
