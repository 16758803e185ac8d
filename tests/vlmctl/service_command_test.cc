// vlmctl service and env reboot, run as real processes: services set up,
// checked, fixed in a session, and put back by a restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

class VlmctlServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Vlmctl({"env", "init"}).exit_code, 0);
    WriteFile(dir_ / "item.xml",
              "<checkitems><config type=\"service\"><entry>Spooler</entry>"
              "<entry>BankGuard</entry></config></checkitems>");
  }
  ProcessResult Vlmctl(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"--root", root_.path().string()});
    return RunVlmctl(args, input);
  }
  std::string Line(const std::string& name) {
    const std::string list = Vlmctl({"service", "list"}).out;
    const std::size_t at = list.find("\n" + name + " ");
    if (at == std::string::npos) return {};
    return list.substr(at + 1, list.find('\n', at + 1) - at - 1);
  }
  TempDir root_;
  TempDir dir_;
};

TEST_F(VlmctlServiceTest, SetCheckFixAndRestart) {
  ASSERT_EQ(
      Vlmctl({"service", "set", "Spooler", "--start", "auto", "--state", "stopped"}).exit_code, 0);
  ASSERT_EQ(Vlmctl({"service", "set", "BankGuard", "--state", "paused"}).exit_code, 0);
  EXPECT_NE(Line("Spooler").find("auto      stopped"), std::string::npos) << Line("Spooler");

  const ProcessResult session =
      Vlmctl({"session", "--config", (dir_ / "item.xml").string()},
             "[\"check\",\"service\"]\n[\"fix\",\"service\"]\n[\"check\",\"service\"]\n");
  // The paused service fails the check; the fix leaves it paused.
  EXPECT_EQ(session.out,
            "{\"type\":\"i4\",\"value\":-2}\n{\"type\":\"i4\",\"value\":2}\n"
            "{\"type\":\"i4\",\"value\":-2}\n");
  EXPECT_NE(Line("Spooler").find("running"), std::string::npos) << Line("Spooler");
  EXPECT_NE(Line("BankGuard").find("paused"), std::string::npos) << Line("BankGuard");

  EXPECT_EQ(Vlmctl({"env", "reboot"}).exit_code, 0);
  EXPECT_NE(Line("Spooler").find("running"), std::string::npos) << Line("Spooler");
  EXPECT_NE(Line("BankGuard").find("stopped"), std::string::npos) << Line("BankGuard");
}

TEST_F(VlmctlServiceTest, StartAndBadArguments) {
  ASSERT_EQ(Vlmctl({"service", "set", "Off", "--start", "disabled"}).exit_code, 0);
  EXPECT_EQ(Vlmctl({"service", "start", "Off"}).out, "0x80070422\n");  // ERROR_SERVICE_DISABLED
  EXPECT_EQ(Vlmctl({"service", "start", "Missing"}).out, "0x80070424\n");
  EXPECT_EQ(Vlmctl({"service", "set", "X", "--start", "sometimes"}).exit_code, 2);
  EXPECT_EQ(Vlmctl({"service", "set", "X", "--wait-hint"}).exit_code, 2);
  EXPECT_EQ(Vlmctl({"service", "set", "a\\b"}).exit_code, 1);
}

}  // namespace
}  // namespace Zerapet::Testing
