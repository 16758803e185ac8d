// vlmctl env, run as a real process.
#include <gtest/gtest.h>

#include <future>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

TEST(VlmctlEnvTest, InitThenInfoDescribesTheMachine) {
  TempDir dir;
  const auto init = RunVlmctl({"--root", dir.path().string(), "env", "init"});
  ASSERT_EQ(init.exit_code, 0) << init.err;
  EXPECT_NE(init.out.find("from profile win7-sp1-x64"), std::string::npos) << init.out;

  const auto info = RunVlmctl({"--root", dir.path().string(), "env", "info"});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  for (const char* expected :
       {"Windows 7 Ultimate (6.1.7601, Service Pack 1)", "WOW64", "code page:          936",
        "11.0.9600", "ProgramFiles=C:\\Program Files (x86)\n",
        "sysversion:         Microsoft Windows 7 旗舰版 SP1 (build 7601) 64位\n"}) {
    EXPECT_NE(info.out.find(expected), std::string::npos) << expected << "\n" << info.out;
  }

  const auto again = RunVlmctl({"--root", dir.path().string(), "env", "init"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("already holds an environment root"), std::string::npos);
}

TEST(VlmctlEnvTest, ProfileChoiceAndRootFromTheEnvironmentVariable) {
  TempDir dir;
  ASSERT_EQ(RunVlmctl({"--root", dir.path().string(), "env", "init", "--profile", "xp-sp3-x86"})
                .exit_code,
            0);
  setenv("VLM_ROOT", dir.path().c_str(), 1);
  const auto info = RunVlmctl({"env", "info"});
  unsetenv("VLM_ROOT");
  ASSERT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("Microsoft Windows XP (5.1.2600, Service Pack 3)"), std::string::npos)
      << info.out;

  const auto bad = RunVlmctl({"--root", (dir / "x").string(), "env", "init", "--profile", "nope"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("unknown machine profile \"nope\""), std::string::npos) << bad.err;
}

TEST(VlmctlEnvTest, TwoProgramsStartingAtOnceMakeOneRoot) {
  TempDir dir;
  const std::string root = (dir / "shared").string();
  auto first = std::async(std::launch::async, [&] {
    return RunVlmctl({"--root", root, "env", "info"});
  });
  auto second = std::async(std::launch::async, [&] {
    return RunVlmctl({"--root", root, "env", "info"});
  });
  const auto a = first.get();
  const auto b = second.get();
  ASSERT_EQ(a.exit_code, 0) << a.err;
  ASSERT_EQ(b.exit_code, 0) << b.err;
  auto user_line = [](const std::string& out) { return out.substr(out.find("user:"), 80); };
  EXPECT_EQ(user_line(a.out), user_line(b.out));  // the same SID: one root, made once
}

TEST(VlmctlEnvTest, ProfilesAreListedWithTheDefaultMarked) {
  const auto list = RunVlmctl({"env", "profiles"});
  ASSERT_EQ(list.exit_code, 0);
  EXPECT_NE(list.out.find("win7-sp1-x64"), std::string::npos);
  EXPECT_NE(list.out.find("(default)"), std::string::npos);
  EXPECT_NE(list.out.find("xp-sp3-x86"), std::string::npos);
}

}  // namespace
}  // namespace Zerapet::Testing
