// vlmctl command, run as a real process against a fresh environment root.
#include <gtest/gtest.h>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

class VlmctlCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunVlmctl({"--root", root_.path().string(), "env", "init"}).exit_code, 0);
  }
  ProcessResult Command(std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root_.path().string(), "command"});
    return RunVlmctl(args);
  }
  TempDir root_;
};

TEST_F(VlmctlCommandTest, AnswersAsThePageWouldSee) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;  // a part of what goes to standard error
  };
  const Case cases[] = {
      {{"messagebox", "\"text\"", "5"}, "{\"type\":\"empty\"}\n", "icon: error"},
      {{"4", "\"by id\""}, "{\"type\":\"empty\"}\n", "text: by id"},
      {{"MESSAGEBOX", "\"x\""}, "{\"type\":\"empty\"}\n", ""},  // names are case-sensitive
      {{"true"}, "{\"type\":\"empty\"}\n", ""},                 // a boolean command value
      {{"load_settings", "\"other\"", "0"}, "{\"type\":\"i4\",\"value\":0}\n", ""},
      {{"load_settings", "\"UserType\"", "\"无\""}, "{\"type\":\"bstr\",\"value\":\"无\"}\n", ""},
      {{"save_settings", "1", "2"},
       "{\"type\":\"empty\"}\n",
       "text: save_settings第2个参数应该为String类型！"},
      {{"save_settings", "\"x\"", "1.5"},
       "{\"type\":\"empty\"}\n",
       "text: save_settings第3个参数使用了不支持的类型！"},
      {{"is_config_loaded"}, "{\"type\":\"bool\",\"value\":false}\n", ""},
      {{"get_data", "\"url\""}, "{\"type\":\"bstr\",\"value\":\"\"}\n", ""},
      {{"open_log"}, "{\"type\":\"empty\"}\n", ""},
      {{"do_extra_startup"}, "{\"type\":\"bstr\",\"value\":\"Normal\"}\n", ""},
      {{"--startup-arg", "update", "do_extra_startup"},
       "{\"type\":\"bstr\",\"value\":\"update\"}\n",
       ""},
      {{"get_pc_mask", "\"203.0.113.77\""}, "{\"type\":\"bstr\",\"value\":\"\"}\n", ""},
      {{"call_js", "\"setProgress\"", "1", "\"s\"", "true"},
       "{\"type\":\"empty\"}\n",
       "page: setProgress({\"type\":\"i4\",\"value\":1}, {\"type\":\"bstr\",\"value\":\"s\"}, "
       "{\"type\":\"bool\",\"value\":true})"},
      {{"--async", "is_config_loaded"}, "{\"type\":\"bool\",\"value\":false}\n", ""},
      {{"--own-thread", "4", "\"threaded\""}, "{\"type\":\"empty\"}\n", "text: threaded"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Command(c.args);
    const std::string label = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    EXPECT_EQ(result.exit_code, 0) << label << "\n" << result.err;
    if (!c.out.empty()) {
      EXPECT_EQ(result.out, c.out) << label;
    }
    EXPECT_NE(result.err.find(c.err), std::string::npos) << label << "\n" << result.err;
  }
}

TEST_F(VlmctlCommandTest, SettingsPersistBetweenRuns) {
  ASSERT_EQ(Command({"save_settings", "\"IsFirstTime\"", "true"}).exit_code, 0);
  EXPECT_EQ(Command({"load_settings", "\"IsFirstTime\"", "false"}).out,
            "{\"type\":\"bool\",\"value\":true}\n");
  const auto query =
      RunVlmctl({"--root", root_.path().string(), "reg", "query",
                 "HKCU\\Software\\Zerapet\\VlmAssistant\\Settings", "/v", "IsFirstTime"});
  EXPECT_NE(query.out.find("IsFirstTime    REG_DWORD    0xffffffff"), std::string::npos)
      << query.out;
}

TEST_F(VlmctlCommandTest, ConfigurationDocumentIsLoadedFirst) {
  WriteFile(root_ / "item.xml",
            "<checkitems><data name=\"url\">https://bank.example/</data></checkitems>");
  const auto result = Command({"--config", (root_ / "item.xml").string(), "get_data", "\"url\""});
  EXPECT_EQ(result.out, "{\"type\":\"bstr\",\"value\":\"https://bank.example/\"}\n");
  WriteFile(root_ / "bad.xml", "<items/>");
  const auto bad = Command({"--config", (root_ / "bad.xml").string(), "is_config_loaded"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("is not a configuration document"), std::string::npos);
}

TEST_F(VlmctlCommandTest, ListAndBadArguments) {
  const auto list = Command({"--list"});
  EXPECT_NE(list.out.find("4\tmessagebox\n"), std::string::npos);
  EXPECT_NE(list.out.find("37\tget_lg_endtime\n"), std::string::npos);
  EXPECT_EQ(list.out.find("\t21"), std::string::npos);
  EXPECT_EQ(Command({"messagebox", "not-json"}).exit_code, 2);
  EXPECT_EQ(Command({}).exit_code, 2);
}

}  // namespace
}  // namespace Zerapet::Testing
