// The process list: names as the kernel records them, completed from argv[0]
// where the kernel cut them.
#include "platform/process_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/temp_dir.h"

namespace Zerapet::Platform {
namespace {

void AddProcess(const Testing::TempDir& proc, const std::string& id, const std::string& comm,
                const std::string& cmdline) {
  Testing::WriteFile(proc / id / "comm", comm);
  Testing::WriteFile(proc / id / "cmdline", cmdline);
}

TEST(ProcessList, NamesInProcessIdOrder) {
  Testing::TempDir proc;
  AddProcess(proc, "20", "bash\n", std::string("/bin/bash\0-l\0", 12));
  // Cut by the kernel to 15 characters: argv[0] completes it.
  AddProcess(proc, "3", "VLM_LgKit.exe.l\n", std::string("C:\\Tools\\VLM_LgKit.exe.long\0", 28));
  // Cut, but argv[0] names something else (a program that renamed itself).
  AddProcess(proc, "100", "abcdefghijklmno\n", std::string("/usr/bin/other\0", 15));
  AddProcess(proc, "7", "short\n", std::string("/opt/shortened-name\0", 20));
  Testing::WriteFile(proc / "self" / "comm", "x\n");
  Testing::WriteFile(proc / "12" / "cmdline", "gone");  // ended meanwhile: no comm
  const auto names = RunningProcessNamesIn(proc.path());
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, (std::vector<std::string>{"VLM_LgKit.exe.long", "short", "bash",
                                              "abcdefghijklmno"}));
  EXPECT_FALSE(RunningProcessNamesIn(proc / "missing").has_value());
}

TEST(ProcessList, SeesThisProcess) {
  const auto names = RunningProcessNames();
  ASSERT_TRUE(names.has_value());
  EXPECT_NE(std::find(names->begin(), names->end(), "platform_key_support_test"), names->end());
}

}  // namespace
}  // namespace Zerapet::Platform
