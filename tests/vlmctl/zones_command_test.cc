// vlmctl zones, run as a real process on a fresh root.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

// Checks the zones report of a root in its text and JSON forms. Settings are planted through
// vlmctl's own reg add in separate processes, and a later zones run has to find them in the root's
// registry. The untouched root supplies the defaults: no mappings and no proxy in use.
constexpr const char* kZoneMap =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap";

TEST(VlmctlZonesTest, TableOfAFreshRoot) {
  TempDir dir;
  const auto zones = RunVlmctl({"--root", dir.path().string(), "zones"});
  ASSERT_EQ(zones.exit_code, 0) << zones.err;
  // The fragments may stand anywhere in the output, so their order isn't checked. The line end in
  // each pins the last column.
  for (const char* expected :
       {"2     Trusted sites     medium        medium        0x00000047\n",
        "3     Internet          medium-high   medium-high   0x00000001\n", "  (none)\n",
        "  in use:           no\n", "  connection flags: direct, auto-detect\n"}) {
    EXPECT_NE(zones.out.find(expected), std::string::npos) << expected << "\n" << zones.out;
  }
}

TEST(VlmctlZonesTest, JsonShowsMappingsAndProxy) {
  TempDir dir;
  const std::string root = dir.path().string();
  ASSERT_EQ(RunVlmctl({"--root", root, "reg", "add",
                       std::string(kZoneMap) + "\\Domains\\bank.com.cn\\www", "/v", "https", "/t",
                       "REG_DWORD", "/d", "2", "/f"})
                .exit_code,
            0);
  // The proxy answers at the end come from this one binary value; without it a new root reports no
  // proxy in use.
  ASSERT_EQ(RunVlmctl({"--root", root, "reg", "add",
                       "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
                       "Settings\\Connections",
                       "/v", "DefaultConnectionSettings", "/t", "REG_BINARY", "/d",
                       "46000000020000000300000006000000703a3331323800000000000000000000", "/f"})
                .exit_code,
            0);
  const auto zones = RunVlmctl({"--root", root, "zones", "--json"});
  ASSERT_EQ(zones.exit_code, 0) << zones.err;
  const auto json = nlohmann::json::parse(zones.out);
  // Zones are numbered 0 to 4, so index 4 is the last one, Restricted sites.
  ASSERT_EQ(json["zones"].size(), 5u);
  EXPECT_EQ(json["zones"][4]["current_template"], "high");
  ASSERT_EQ(json["mappings"].size(), 1u);
  EXPECT_EQ(json["mappings"][0]["site"], "www.bank.com.cn");
  EXPECT_EQ(json["mappings"][0]["scheme"], "https");
  EXPECT_EQ(json["mappings"][0]["zone"], 2);
  EXPECT_EQ(json["proxy"]["in_use"], true);
  EXPECT_EQ(json["proxy"]["server"], "p:3128");
}

TEST(VlmctlZonesTest, UnknownSwitchIsAUsageError) {
  TempDir dir;
  const auto zones = RunVlmctl({"--root", dir.path().string(), "zones", "--xml"});
  // Exit code 2 marks an unknown switch, with the usage text on standard error.
  EXPECT_EQ(zones.exit_code, 2);
  EXPECT_NE(zones.err.find("usage: vlmctl zones"), std::string::npos) << zones.err;
}

}  // namespace
}  // namespace Zerapet::Testing
