// The demonstration of the README's run command, kept from rotting: the real demonstration
// server (examples/demo/server.py, with a CA of its own), the real set-up script
// (examples/demo/prepare) on a fresh root, and the real vlmctl. On that root the full check
// shows the rows the demonstration means to fail, the repairs mend them, an item installs
// from the server with its progress, and the assistant's update is offered and installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/support/demo_server.h"
#include "tests/support/run_process.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDemoFolder = VLM_DEMO_FOLDER;
constexpr const char* kAssistantFile =
    "C:\\Program Files (x86)\\Zerapet\\VlmAssistant\\VlmAssistant.exe";
// Fast enough for the tests, slow enough that a download reports its progress more than
// once.
constexpr const char* kTestRate = "3000000";

class DemoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir;
    server_ = new DemoServer(kDemoFolder, folder_->path() / "tls", kTestRate);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete folder_;
  }
  void SetUp() override {
    ASSERT_FALSE(server_->address().empty()) << "the demonstration server did not start";
    const auto prepared =
        RunProcess((fs::path(kDemoFolder) / "prepare").string(),
                   {VlmctlPath(), root_, server_->address(), server_->ca_file().string()});
    ASSERT_EQ(prepared.exit_code, 0) << prepared.err;
  }
  // vlmctl on the root through $VLM_ROOT, as the assistant's setup programs find it.
  ProcessResult Vlmctl(const std::vector<std::string>& args, const std::string& input = {}) {
    return RunVlmctl(args, input);
  }
  // Whether the rows that need the public web site can pass on this machine.
  bool Connected() { return Vlmctl({"probe", "connected"}).out.starts_with("connected: yes"); }
  // name -> passed of a `vlmctl check --json` run.
  static std::map<std::string, bool> Rows(const ProcessResult& result) {
    std::map<std::string, bool> rows;
    const nlohmann::json json = nlohmann::json::parse(result.out, nullptr, false);
    if (!json.is_array()) return rows;
    for (const auto& row : json) rows[row.value("name", "")] = row.value("passed", false);
    return rows;
  }
  // The percentages of the setProgress calls for page index `index`.
  static std::set<int> Progress(const std::string& err, int index) {
    std::set<int> values;
    const std::string marker = "page: setProgress({\"type\":\"int\",\"value\":";
    const std::string tail = "}, {\"type\":\"int\",\"value\":" + std::to_string(index) + "}";
    for (std::size_t at = err.find(marker); at != std::string::npos;
         at = err.find(marker, at + 1)) {
      const std::size_t end = err.find('\n', at);
      const std::string line = err.substr(at, end - at);
      if (line.find(tail) == std::string::npos) continue;
      values.insert(std::atoi(line.c_str() + marker.size()));
    }
    return values;
  }
  std::string FileVersion(const std::string& windows_path) {
    const auto read = Vlmctl({"pe-version", windows_path});
    return read.exit_code == 0 ? read.out.substr(0, read.out.find('\n')) : read.err;
  }

  static inline TempDir* folder_ = nullptr;
  static inline DemoServer* server_ = nullptr;
  TempDir temp_;
  std::string root_ = (temp_ / "root").string();
  // $VLMCTL, which the setup programs use too, is set by CTest.
  ScopedVariable root_variable_{"VLM_ROOT", root_.c_str()};
};

TEST_F(DemoTest, TheCheckFailsWhatTheRepairsThenMend) {
  const bool online = Connected();
  const auto before = Vlmctl({"check", "--json"});
  EXPECT_EQ(before.exit_code, 1) << before.err;
  const std::map<std::string, bool> expected_before = {
      {"registry", false}, {"host", false},          {"cfca", false},        {"connection", online},
      {"dns", online},     {"url", online},          {"level", true},        {"trust", false},
      {"home_page", true}, {"compatibility", false}, {"antisoftware", true}, {"item 0", false},
      {"item 1", false}};
  EXPECT_EQ(Rows(before), expected_before) << before.out;

  const auto fixed = Vlmctl({"check", "--fix", "--yes", "--json"});
  EXPECT_EQ(fixed.exit_code, online ? 0 : 1) << fixed.err;
  std::map<std::string, bool> expected_after;
  for (const auto& [name, passed] : expected_before) expected_after[name] = true;
  for (const char* name : {"connection", "dns", "url"}) expected_after[name] = online;
  EXPECT_EQ(Rows(fixed), expected_after) << fixed.out;

  // The repairs changed the machine: the bank host is no longer redirected, the controls'
  // setup programs left their libraries.
  const std::string hosts = ReadFile(root_ + "/drive_c/Windows/System32/drivers/etc/hosts");
  EXPECT_EQ(hosts.find("ebank.velmorabank.com.cn"), std::string::npos) << hosts;
  EXPECT_EQ(FileVersion("C:\\Program Files (x86)\\Velmora\\VelmoraPwdCtrl.dll"),
            "file version:    2.1.0.6");
  EXPECT_EQ(Rows(Vlmctl({"check", "--json"})), expected_after);
}

TEST_F(DemoTest, AnItemInstallsFromTheServerWithItsProgress) {
  const auto session = Vlmctl({"session"},
                              "[\"get_config\"]\n[\"do_check\",0]\n[\"do_install\",0]\n"
                              "[\"do_check\",0]\n");
  EXPECT_EQ(session.out,
            "{\"type\":\"bstr\",\"value\":\"OutNet\"}\n"
            "{\"type\":\"i4\",\"value\":3}\n"
            "{\"type\":\"i4\",\"value\":0}\n"
            "{\"type\":\"i4\",\"value\":0}\n")
      << session.err;
  // The download of the setup program reported to the item's row more than once.
  EXPECT_GE(Progress(session.err, 0).size(), 2u) << session.err;
  EXPECT_EQ(FileVersion("C:\\Program Files (x86)\\Velmora\\VelmoraPwdCtrl.dll"),
            "file version:    2.1.0.6");
}

TEST_F(DemoTest, TheUpdateIsOfferedInstalledAndThenNoLongerOffered) {
  const std::string check = "[\"get_config\"]\n[\"check_update\",0]\n";
  // "稍后更新": nothing is installed.
  const auto declined = Vlmctl({"session", "--no"}, check);
  EXPECT_NE(declined.err.find("应用程序有更新发布"), std::string::npos) << declined.err;
  EXPECT_EQ(declined.err.find("onUpdateConfirmed"), std::string::npos) << declined.err;
  EXPECT_EQ(FileVersion(kAssistantFile), "file version:    1.0.0.2");

  const auto confirmed = Vlmctl({"session", "--yes"}, check);
  EXPECT_NE(confirmed.err.find("应用程序有更新发布"), std::string::npos) << confirmed.err;
  EXPECT_NE(confirmed.err.find("page: onUpdateConfirmed()"), std::string::npos) << confirmed.err;
  EXPECT_FALSE(Progress(confirmed.err, -1).empty()) << confirmed.err;
  EXPECT_EQ(FileVersion(kAssistantFile), "file version:    1.0.0.3");

  const auto again = Vlmctl({"session", "--yes"}, check);
  EXPECT_NE(again.err.find("您的网银助手已是最新版本"), std::string::npos) << again.err;
  EXPECT_EQ(again.err.find("应用程序有更新发布"), std::string::npos) << again.err;
}

// So that a run command that is killed leaves no server behind.
TEST(DemoServerTest, EndsWhenItsInputCloses) {
  TempDir folder;
  DemoServer server(kDemoFolder, folder / "tls", kTestRate);
  ASSERT_TRUE(server.address().starts_with("https://127.0.0.1:")) << server.address();
  EXPECT_TRUE(fs::is_regular_file(folder / "tls" / "ca.pem"));
  server.CloseInput();
  EXPECT_TRUE(server.WaitForExit());
}

}  // namespace
}  // namespace Zerapet::Testing
