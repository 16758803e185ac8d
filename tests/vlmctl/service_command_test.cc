// vlmctl service and env reboot, run as real processes: services set up,
// checked, fixed in a session, and put back by a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

// Drives the service commands and the service check of a session against a root on disk. Every
// Vlmctl call is a new process, so a state set by one call and seen by the next has been stored in
// the root. The first fixture sets services up by hand and follows them through check, fix and
// restart. The second creates a root from a Windows profile and runs the same check, fix, check
// sequence on the services that come with it. In both, the configuration document lies outside the
// root.
class VlmctlServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    // The root must exist before a test sets services in it. An ASSERT failing in SetUp makes
    // gtest skip the test body.
    ASSERT_EQ(Vlmctl({"env", "init"}).exit_code, 0);
    WriteFile(dir_ / "item.xml",
              "<checkitems><config type=\"service\"><entry>Spooler</entry>"
              "<entry>BankGuard</entry></config></checkitems>");
  }
  ProcessResult Vlmctl(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"--root", root_.path().string()});
    return RunVlmctl(args, input);
  }
  // Returns the list row of one service without its line end, or an empty string if there is none.
  // The leading line end and the trailing space make the whole name match, so "Spool" would not
  // find "Spooler". A name on the very first line of the output is not found.
  std::string Line(const std::string& name) {
    const std::string list = Vlmctl({"service", "list"}).out;
    const std::size_t at = list.find("\n" + name + " ");
    if (at == std::string::npos) return {};
    // at is the line end before the row. If it is 40 and the next one is 90, the row starts at 41
    // and has 90 - 40 - 1 = 49 characters.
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

  // Three lines go to one process and give one answer each. The fix answers 2 although one entry
  // still isn't running, so only the check after it tells whether the services are in order.
  const ProcessResult session =
      Vlmctl({"session", "--config", (dir_ / "item.xml").string()},
             "[\"check\",\"service\"]\n[\"fix\",\"service\"]\n[\"check\",\"service\"]\n");
  // The paused service fails the check; the fix leaves it paused.
  EXPECT_EQ(session.out,
            "{\"type\":\"i4\",\"value\":-2}\n{\"type\":\"i4\",\"value\":2}\n"
            "{\"type\":\"i4\",\"value\":-2}\n");
  EXPECT_NE(Line("Spooler").find("running"), std::string::npos) << Line("Spooler");
  EXPECT_NE(Line("BankGuard").find("paused"), std::string::npos) << Line("BankGuard");

  // A restart sets states from the start type instead of keeping them: the paused service comes
  // back stopped, while the automatic one runs.
  EXPECT_EQ(Vlmctl({"env", "reboot"}).exit_code, 0);
  EXPECT_NE(Line("Spooler").find("running"), std::string::npos) << Line("Spooler");
  EXPECT_NE(Line("BankGuard").find("stopped"), std::string::npos) << Line("BankGuard");
}

TEST_F(VlmctlServiceTest, StartAndBadArguments) {
  ASSERT_EQ(Vlmctl({"service", "set", "Off", "--start", "disabled"}).exit_code, 0);
  EXPECT_EQ(Vlmctl({"service", "start", "Off"}).out, "0x80070422\n");  // ERROR_SERVICE_DISABLED
  // 0x80070424 is the HRESULT form of error 1060, ERROR_SERVICE_DOES_NOT_EXIST.
  EXPECT_EQ(Vlmctl({"service", "start", "Missing"}).out, "0x80070424\n");
  // An unknown start type and a switch without its value are usage errors, with 2. The last case
  // is well formed but its name has a backslash, which Windows doesn't allow in service names, so
  // it fails with 1.
  EXPECT_EQ(Vlmctl({"service", "set", "X", "--start", "sometimes"}).exit_code, 2);
  EXPECT_EQ(Vlmctl({"service", "set", "X", "--wait-hint"}).exit_code, 2);
  EXPECT_EQ(Vlmctl({"service", "set", "a\\b"}).exit_code, 1);
}

// A new root has the services its Windows has, with that Windows' start
// types: those that start automatically run, the others are stopped.
struct ProfileServicesCase {
  // Serves both as the --profile argument and as the source of the test's name.
  const char* profile;
  // The padding is part of the match: the start type fills ten columns, "auto" with six spaces or
  // "demand" with four. Changing the layout of the list means changing these rows.
  std::vector<std::string> lines;  // name, start type and state as listed
};

class VlmctlProfileServicesTest : public testing::TestWithParam<ProfileServicesCase> {
 protected:
  ProcessResult Vlmctl(std::vector<std::string> args, const std::string& input = {}) {
    // The root is a subfolder, so that item.xml can lie beside it in dir_ and not inside the
    // simulated Windows.
    args.insert(args.begin(), {"--root", (dir_ / "root").string()});
    return RunVlmctl(args, input);
  }
  TempDir dir_;
};

TEST_P(VlmctlProfileServicesTest, NewRootHasItsWindowsServices) {
  ASSERT_EQ(Vlmctl({"env", "init", "--profile", GetParam().profile}).exit_code, 0);
  const std::string list = Vlmctl({"service", "list"}).out;
  for (const std::string& line : GetParam().lines) {
    EXPECT_NE(list.find(line), std::string::npos) << line << "\n" << list;
  }
  // The smart card service a USB key needs does not run until it is started:
  // the service check fails, its fix starts it, and the check then passes.
  WriteFile(dir_ / "item.xml",
            "<checkitems><config type=\"service\"><entry>CryptSvc</entry>"
            "<entry>SCardSvr</entry></config></checkitems>");
  // CryptSvc already runs in both profiles, so the first -2 comes from SCardSvr alone.
  const ProcessResult session =
      Vlmctl({"session", "--config", (dir_ / "item.xml").string()},
             "[\"check\",\"service\"]\n[\"fix\",\"service\"]\n[\"check\",\"service\"]\n");
  EXPECT_EQ(session.out,
            "{\"type\":\"i4\",\"value\":-2}\n{\"type\":\"i4\",\"value\":2}\n"
            "{\"type\":\"i4\",\"value\":2}\n")
      << session.err;
}

// The firewall service differs by version: MpsSvc on Windows 7, SharedAccess on Windows XP. A
// further profile needs CryptSvc running and SCardSvr stopped at first, as the test body relies on
// both.
INSTANTIATE_TEST_SUITE_P(
    Profiles, VlmctlProfileServicesTest,
    testing::Values(ProfileServicesCase{"win7-sp1-x64",
                                        {"CryptSvc                        auto      running",
                                         "SCardSvr                        demand    stopped",
                                         "MpsSvc                          auto      running",
                                         "wuauserv                        auto      running"}},
                    ProfileServicesCase{"xp-sp3-x86",
                                        {"CryptSvc                        auto      running",
                                         "SCardSvr                        demand    stopped",
                                         "SharedAccess                    auto      running",
                                         "BITS                            demand    stopped"}}),
    [](const auto& param_info) {
      std::string name = param_info.param.profile;
      // gtest allows only letters, digits and underscores in parameter names, so win7-sp1-x64
      // becomes win7_sp1_x64.
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
}  // namespace Zerapet::Testing
