// vlmctl session, run as a real process: a check, its fix and a re-check
// share one process's check objects; a fix killed while it writes leaves
// the hosts file whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace Zerapet::Testing {
namespace {

constexpr const char* kDocument =
    "<checkitems><config type=\"host\"><entry>ebank.example.cn</entry>"
    "<entry>www.example.cn</entry></config></checkitems>";

class VlmctlSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunVlmctl({"--root", root_.path().string(), "env", "init"}).exit_code, 0);
    WriteFile(dir_ / "item.xml", kDocument);
  }
  std::filesystem::path HostsFile() const {
    return root_ / "drive_c/Windows/System32/drivers/etc/hosts";
  }
  ProcessResult Session(const std::string& input, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"--root", root_.path().string(), "session", "--config",
                                     (dir_ / "item.xml").string()};
    args.insert(args.end(), options.begin(), options.end());
    return RunVlmctl(args, input);
  }
  TempDir root_;
  TempDir dir_;
};

TEST_F(VlmctlSessionTest, CheckFixAndCheckAgainInOneProcess) {
  ASSERT_TRUE(std::filesystem::exists(HostsFile()));
  WriteFile(HostsFile(), "127.0.0.1 localhost\r\n1.2.3.4 EBANK.example.cn\r\n::1 x\r\n");
  const ProcessResult result = Session(
      "[\"check\",\"host\"]\n[\"fix\",\"host\"]\n\n[\"check\",\"host\"]\n"
      "[\"is_config_loaded\"]\n[\"check\",\"nothing\"]\n[1,2\n");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "{\"type\":\"i4\",\"value\":-2}\n"
            "{\"type\":\"i4\",\"value\":2}\n"
            "{\"type\":\"i4\",\"value\":2}\n"
            "{\"type\":\"bool\",\"value\":true}\n"
            "{\"type\":\"i4\",\"value\":0}\n"
            "{\"error\":\"each line is a JSON array: [NAME, ARG...] with at most four "
            "arguments\"}\n");
  EXPECT_EQ(ReadFile(HostsFile()), "127.0.0.1 localhost\r\n::1 x\r\n");
}

// State lives in one process: a fix in a process that never checked writes
// nothing.
TEST_F(VlmctlSessionTest, FixWithoutCheckInThisProcessWritesNothing) {
  WriteFile(HostsFile(), "1.2.3.4 ebank.example.cn\n");
  const ProcessResult result = Session("[\"fix\",\"host\"]\n");
  EXPECT_EQ(result.out, "{\"type\":\"i4\",\"value\":-1}\n");
  EXPECT_EQ(ReadFile(HostsFile()), "1.2.3.4 ebank.example.cn\n");
}

bool TemporaryBeside(const std::filesystem::path& file) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
    if (entry.path().filename().string().starts_with("." + file.filename().string() + ".")) {
      return true;
    }
  }
  return false;
}

// The fix is killed with SIGKILL while its replacement file is being
// written: the hosts file is the old one or the new one, never a part.
TEST_F(VlmctlSessionTest, KillDuringFixLeavesOldOrNewFile) {
  std::string old_hosts;
  for (int i = 0; i < 250000; ++i)
    old_hosts += "10.1." + std::to_string(i % 250) + ".9 h.example\r\n";
  old_hosts += "1.2.3.4 ebank.example.cn\r\n";
  // The last line's match takes the line end before it and the final one.
  const std::string new_hosts = old_hosts.substr(0, old_hosts.size() - 28);
  WriteFile(HostsFile(), old_hosts);

  int in[2];
  int out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string program = VlmctlPath();
  const std::string root = root_.path().string();
  const std::string document = (dir_ / "item.xml").string();
  std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                             const_cast<char*>("--root"),
                             const_cast<char*>(root.c_str()),
                             const_cast<char*>("session"),
                             const_cast<char*>("--config"),
                             const_cast<char*>(document.c_str()),
                             nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);

  // The check first, and its answer, so the fix is what runs next.
  const std::string check = "[\"check\",\"host\"]\n";
  ASSERT_EQ(write(in[1], check.data(), check.size()), static_cast<ssize_t>(check.size()));
  std::string answer;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') answer.push_back(c);
  ASSERT_EQ(answer, "{\"type\":\"i4\",\"value\":-2}");

  const std::string fix = "[\"fix\",\"host\"]\n";
  ASSERT_EQ(write(in[1], fix.data(), fix.size()), static_cast<ssize_t>(fix.size()));
  // Watch the folder until the replacement file shows or the fix answers.
  bool seen_temporary = false;
  int status = 0;
  pollfd answer_ready{out[0], POLLIN, 0};
  while (!seen_temporary && poll(&answer_ready, 1, 0) == 0) {
    usleep(100);
    seen_temporary = TemporaryBeside(HostsFile());
  }
  if (seen_temporary) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  close(in[1]);
  close(out[0]);
  EXPECT_TRUE(seen_temporary) << "the fix ended before its file was seen being written";

  const std::string after = ReadFile(HostsFile());
  EXPECT_TRUE(after == old_hosts || after == new_hosts)
      << "hosts file of " << after.size() << " bytes";
  // The next fix clears the killed one's temporary away.
  const ProcessResult again = Session("[\"check\",\"host\"]\n[\"fix\",\"host\"]\n");
  EXPECT_EQ(again.out, "{\"type\":\"i4\",\"value\":-2}\n{\"type\":\"i4\",\"value\":2}\n");
  EXPECT_TRUE(ReadFile(HostsFile()) == new_hosts);
  EXPECT_FALSE(TemporaryBeside(HostsFile()));
}

}  // namespace
}  // namespace Zerapet::Testing
