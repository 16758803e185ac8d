// vlmctl probe on a fresh root: the public site named by the setting (a
// loopback server of the test, or a port where nothing listens), the exit
// status of a single probe, and the usage errors. (The default site is
// never asked here: the tests send nothing beyond this machine.)
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

class VlmctlProbeTest : public ::testing::Test {
 protected:
  ProcessResult Vlmctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_});
    return RunVlmctl(args);
  }
  void SetPublicSite(const std::string& url) {
    const auto add = Vlmctl({"reg", "add", "HKCU\\Software\\Zerapet\\VlmAssistant\\Settings", "/v",
                             "PublicSiteUrl", "/t", "REG_SZ", "/d", url, "/f"});
    ASSERT_EQ(add.exit_code, 0) << add.err;
  }

  TempDir temp_;
  std::string root_ = (temp_ / "root").string();
};

TEST_F(VlmctlProbeTest, PublicSiteFromTheSettingWithItsTime) {
  HttpTestServer server;
  ASSERT_TRUE(server.running());
  SetPublicSite(server.base() + "/status/404");
  const auto reachable = Vlmctl({"probe", "public", "10000"});
  EXPECT_EQ(reachable.exit_code, 0) << reachable.err;
  EXPECT_TRUE(std::regex_match(
      reachable.out, std::regex("public site " + server.base() + "/status/404: 1 \\(\\d+ ms\\)\n")))
      << reachable.out;

  SetPublicSite("http://127.0.0.1:1/");
  const auto refused = Vlmctl({"probe", "public"});
  EXPECT_EQ(refused.exit_code, 1) << refused.err;
  EXPECT_EQ(refused.out.rfind("public site http://127.0.0.1:1/: 0 (", 0), 0U) << refused.out;
}

TEST_F(VlmctlProbeTest, ResolvesAddressesWrittenAsNumbers) {
  // Letters make it a name; the resolver reads it as a number, asking no one.
  const auto resolved = Vlmctl({"probe", "resolve", "0x7f000001"});
  EXPECT_EQ(resolved.exit_code, 0) << resolved.err;
  EXPECT_EQ(resolved.out.rfind("resolve 0x7f000001: 127.0.0.1 (", 0), 0U) << resolved.out;
  const auto nothing = Vlmctl({"probe", "resolve", ""});
  EXPECT_EQ(nothing.exit_code, 1) << nothing.err;
  EXPECT_EQ(nothing.out.rfind("resolve : (none) (", 0), 0U) << nothing.out;
}

TEST_F(VlmctlProbeTest, JsonNamesEachProbeWithItsAnswerAndTime) {
  HttpTestServer server;
  ASSERT_TRUE(server.running());
  SetPublicSite(server.base() + "/status/200");
  const auto reachable = Vlmctl({"probe", "--json", "public", "10000"});
  ASSERT_EQ(reachable.exit_code, 0) << reachable.err;
  const auto report = nlohmann::json::parse(reachable.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << reachable.out;
  ASSERT_EQ(report.size(), 1U) << reachable.out;
  EXPECT_EQ(report["public"]["url"], server.base() + "/status/200");
  EXPECT_EQ(report["public"]["answer"], 1);
  EXPECT_TRUE(report["public"]["ms"].is_number_integer()) << reachable.out;

  const auto resolved = Vlmctl({"probe", "--json", "resolve", "0x7f000001"});
  ASSERT_EQ(resolved.exit_code, 0) << resolved.err;
  const auto addresses = nlohmann::json::parse(resolved.out, nullptr, false);
  ASSERT_TRUE(addresses.is_object()) << resolved.out;
  EXPECT_EQ(addresses["resolve"]["name"], "0x7f000001");
  EXPECT_EQ(addresses["resolve"]["addresses"], nlohmann::json::array({"127.0.0.1"}));

  // A negative answer is still a whole report, with the exit status of the text form.
  const auto nothing = Vlmctl({"probe", "--json", "resolve", ""});
  EXPECT_EQ(nothing.exit_code, 1) << nothing.err;
  const auto empty = nlohmann::json::parse(nothing.out, nullptr, false);
  ASSERT_TRUE(empty.is_object()) << nothing.out;
  EXPECT_EQ(empty["resolve"]["addresses"], nlohmann::json::array());
}

TEST_F(VlmctlProbeTest, UsageErrors) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"probe", "resolve"},
                                             {"probe", "public", "soon"},
                                             {"probe", "config", "-5"},
                                             {"probe", "config", "1", "2"},
                                             {"probe", "everything"},
                                             {"probe", "connected", "--json"},
                                             {"probe", "--json", "public", "soon"}}) {
    const auto result = Vlmctl(args);
    EXPECT_EQ(result.exit_code, 2) << args.back();
    EXPECT_NE(result.err.find("usage: vlmctl probe"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
}

}  // namespace
}  // namespace Zerapet::Testing
