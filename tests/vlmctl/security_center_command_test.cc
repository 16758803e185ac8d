// vlmctl security-center, run as a real process on fresh roots.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

// Sets up security products in a root with one vlmctl process and reads them back with another, so
// what is checked is what the root keeps on disk between runs. Vlmctl serves the steps where just
// the exit code matters, and List gives the state as JSON. Each test owns its TempDir and picks
// the Windows version by the profile it initialises, or by giving none. List expects exit code 0
// even where a query inside the report failed: such failures are read from the "result" fields.
nlohmann::json List(const std::string& root) {
  const auto listed = RunVlmctl({"--root", root, "security-center", "list", "--json"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  // With false as the last argument, text that isn't JSON gives a discarded value instead of an
  // exception.
  return nlohmann::json::parse(listed.out, nullptr, false);
}

// Drops the output, so tests that look at a message or the table call RunVlmctl themselves.
int Vlmctl(const std::vector<std::string>& args) {
  const auto result = RunVlmctl(args);
  return result.exit_code;
}

TEST(VlmctlSecurityCenterTest, AddListAndRemoveOnWindows7) {
  TempDir dir;
  const std::string root = dir.path().string();
  // No env init comes first: the list must answer with the Windows 7 defaults on a root nobody set
  // up. Level 4 below is the Windows Update setting for scheduled installation.
  auto json = List(root);
  EXPECT_EQ(json["namespace"], "root\\SecurityCenter2");
  EXPECT_TRUE(json["antivirus"]["products"].empty());
  EXPECT_EQ(json["windows_firewall"]["enabled"], true);
  EXPECT_EQ(json["automatic_updates"]["level"], 4);

  // A name with non-ASCII letters and a space travels as one argument, must come back unchanged in
  // the JSON, and must match again on removal.
  ASSERT_EQ(Vlmctl({"--root", root, "security-center", "add", "antivirus", "卫士 2024"}), 0);
  ASSERT_EQ(Vlmctl({"--root", root, "security-center", "add", "antivirus", "Old", "--outdated"}),
            0);
  ASSERT_EQ(Vlmctl({"--root", root, "security-center", "add", "firewall", "Wall", "--disabled"}),
            0);
  json = List(root);
  ASSERT_EQ(json["antivirus"]["products"].size(), 2u);
  // Products are listed in the order they were added. Without switches a product is enabled and up
  // to date; --outdated and --disabled each turn off one of these.
  EXPECT_EQ(json["antivirus"]["products"][0]["name"], "卫士 2024");
  EXPECT_EQ(json["antivirus"]["products"][0]["enabled"], true);
  EXPECT_EQ(json["antivirus"]["products"][0]["up_to_date"], true);
  EXPECT_EQ(json["antivirus"]["products"][1]["up_to_date"], false);
  ASSERT_EQ(json["firewall"]["products"].size(), 1u);
  EXPECT_EQ(json["firewall"]["products"][0]["enabled"], false);

  ASSERT_EQ(Vlmctl({"--root", root, "security-center", "remove", "antivirus", "卫士 2024"}), 0);
  // The same removal again finds nothing and fails with 1, so remove can't be repeated blindly.
  EXPECT_EQ(Vlmctl({"--root", root, "security-center", "remove", "antivirus", "卫士 2024"}), 1);
  json = List(root);
  ASSERT_EQ(json["antivirus"]["products"].size(), 1u);
  EXPECT_EQ(json["antivirus"]["products"][0]["name"], "Old");

  const auto table = RunVlmctl({"--root", root, "security-center", "list"});
  EXPECT_NE(table.out.find("Security Center: root\\SecurityCenter2\n"), std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("Windows Firewall:  on\n"), std::string::npos) << table.out;
}

TEST(VlmctlSecurityCenterTest, OlderNamespaceOnWindowsXp) {
  TempDir dir;
  const std::string root = (dir.path() / "xp").string();
  ASSERT_EQ(Vlmctl({"--root", root, "env", "init", "--profile", "xp-sp3-x86"}), 0);
  ASSERT_EQ(Vlmctl({"--root", root, "security-center", "add", "antivirus", "Guard", "--company",
                    "Maker", "--version", "1.2"}),
            0);
  const auto json = List(root);
  // Windows XP keeps its products in root\SecurityCenter, without the 2, and the add above chose
  // it from the profile without a --namespace switch.
  EXPECT_EQ(json["namespace"], "root\\SecurityCenter");
  ASSERT_EQ(json["antivirus"]["products"].size(), 1u);
  EXPECT_EQ(json["antivirus"]["products"][0]["company"], "Maker");
  EXPECT_EQ(json["antivirus"]["products"][0]["version"], "1.2");
  EXPECT_EQ(json["antivirus"]["products"][0]["enabled"], true);
}

// Rows of unexpected types can be set up; the assistant's reading of them
// is what the list shows (a null state is 0: off, signatures current).
TEST(VlmctlSecurityCenterTest, TypedPropertiesAndRefusals) {
  TempDir dir;
  const std::string root = dir.path().string();
  ASSERT_EQ(Vlmctl({"--root", root, "security-center", "add", "antivirus", "Odd", "--property",
                    "productState=uint32:null"}),
            0);
  // 266240 is 0x41000, but here it is stored as a string. It is not read as a number: the product
  // shows the same off and current state as the null one.
  ASSERT_EQ(Vlmctl({"--root", root, "security-center", "add", "antivirus", "Text", "--property",
                    "productState=string:266240"}),
            0);
  const auto json = List(root);
  // The size is asserted first, since the loop would pass without a single check on an empty list.
  ASSERT_EQ(json["antivirus"]["products"].size(), 2u);
  for (const auto& product : json["antivirus"]["products"]) {
    EXPECT_EQ(product["enabled"], false);
    EXPECT_EQ(product["up_to_date"], true);
  }
  // Each row breaks one thing: 256 is one above the uint8 maximum of 255, a property name has a
  // space, a property lacks type and value, a namespace climbs with "..", a product kind is
  // unknown, and a product to remove was never added. Only a nonzero exit is required, not a
  // particular one.
  for (const auto& bad : std::vector<std::vector<std::string>>{
           {"add", "antivirus", "X", "--property", "productState=uint8:256"},
           {"add", "antivirus", "X", "--property", "bad name=string:x"},
           {"add", "antivirus", "X", "--property", "productState"},
           {"add", "antivirus", "X", "--namespace", "root\\..\\.."},
           {"add", "spyware", "X"},
           {"remove", "firewall", "Nothing"}}) {
    std::vector<std::string> args = {"--root", root, "security-center"};
    args.insert(args.end(), bad.begin(), bad.end());
    EXPECT_NE(Vlmctl(args), 0) << bad[0] << " " << bad.back();
  }
}

// A damaged class file is a clear failure of the list, and is left as it is.
TEST(VlmctlSecurityCenterTest, DamagedClassFileIsReportedAndKept) {
  TempDir dir;
  const std::string root = dir.path().string();
  // The init creates the class file, so the existence check below proves the path before the file
  // is overwritten. With a wrong path the test would damage nothing.
  ASSERT_EQ(Vlmctl({"--root", root, "env", "init"}), 0);
  const auto file = dir.path() / "drive_c" / "Windows" / "System32" / "wbem" / "Repository" /
                    "ROOT" / "SecurityCenter2" / "AntiVirusProduct.json";
  ASSERT_TRUE(std::filesystem::exists(file));
  // This is well-formed JSON, so it is the content, not the syntax, that makes it unusable as a
  // class file.
  WriteFile(file, "{\"instances\": [{\"productState\": 1}]}");
  const auto json = List(root);
  // 0x80041001 is WBEM_E_FAILED. It differs from an empty product list with a good result, which
  // is why both fields are checked.
  EXPECT_EQ(json["antivirus"]["result"], "0x80041001");
  EXPECT_TRUE(json["antivirus"]["products"].empty());
  const auto table = RunVlmctl({"--root", root, "security-center", "list"});
  EXPECT_NE(table.out.find("(query failed: 0x80041001)"), std::string::npos) << table.out;
  const auto added = RunVlmctl({"--root", root, "security-center", "add", "antivirus", "Guard"});
  EXPECT_EQ(added.exit_code, 1);
  EXPECT_NE(added.err.find("AntiVirusProduct.json"), std::string::npos) << added.err;
  // The failed add must not have rewritten the file, or the damaged content would be lost; hence
  // the comparison of the whole text.
  EXPECT_EQ(ReadFile(file), "{\"instances\": [{\"productState\": 1}]}");
}

TEST(VlmctlSecurityCenterTest, WindowsWithoutSecurityCenter) {
  TempDir dir;
  const std::string root = (dir.path() / "w2k").string();
  ASSERT_EQ(Vlmctl({"--root", root, "env", "init", "--profile", "win2000-sp4-x86"}), 0);
  EXPECT_EQ(Vlmctl({"--root", root, "security-center", "add", "antivirus", "Guard"}), 1);
  const auto json = List(root);
  EXPECT_EQ(json["namespace"], "");
  // 0x8004100e is WBEM_E_INVALID_NAMESPACE, and 0x80040154 below is REGDB_E_CLASSNOTREG: neither
  // the namespace nor the firewall's COM class exists here.
  EXPECT_EQ(json["antivirus"]["result"], "0x8004100e");
  EXPECT_EQ(json["windows_firewall"]["result"], "0x80040154");
}

}  // namespace
}  // namespace Zerapet::Testing
