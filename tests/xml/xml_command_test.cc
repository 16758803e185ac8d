#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

TEST(VlmctlXml, WellFormedFile) {
  TempDir dir;
  WriteFile(dir / "good.xml", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<checkitems base='x'/>\n");
  const ProcessResult result =
      RunVlmctl({"--root", (dir / "root").string(), "xml", (dir / "good.xml").string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "well-formed\n");
  // The command works on the file alone and makes no environment root.
  EXPECT_FALSE(std::filesystem::exists(dir / "root"));
}

TEST(VlmctlXml, ListsEveryProblem) {
  TempDir dir;
  WriteFile(dir / "bad.xml", "<a><b></a></c><!-- open");
  const ProcessResult result =
      RunVlmctl({"--root", (dir / "root").string(), "xml", (dir / "bad.xml").string()});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_EQ(result.out,
            "unended_start_tag element=b offset=3\n"
            "lone_end_tag element=c offset=10\n"
            "unterminated_tag_syntax markup=comment element= offset=14\n");
}

TEST(VlmctlXml, UnreadableFile) {
  TempDir dir;
  const ProcessResult result =
      RunVlmctl({"--root", (dir / "root").string(), "xml", (dir / "missing.xml").string()});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("missing.xml"), std::string::npos);
}

// Runs vlmctl on a FIFO that no program writes to. Should vlmctl wait for a
// writer, the guard opens the FIFO for writing after a while so that vlmctl
// ends, and the answer tells.
struct FifoRun {
  ProcessResult result;
  bool had_to_unblock = false;
};

FifoRun RunOnFifo(const std::filesystem::path& fifo, const std::vector<std::string>& args) {
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  FifoRun run;
  std::thread guard([&] {
    std::unique_lock lock(mutex);
    if (done_changed.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) return;
    run.had_to_unblock = true;
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
  });
  run.result = RunVlmctl(args);
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  done_changed.notify_one();
  guard.join();
  return run;
}

TEST(VlmctlXml, FifoIsNotWaitedFor) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const FifoRun xml = RunOnFifo(dir / "fifo", {"xml", (dir / "fifo").string()});
  EXPECT_FALSE(xml.had_to_unblock);
  EXPECT_NE(xml.result.exit_code, 0);

  // The same for a configuration source.
  const FifoRun config =
      RunOnFifo(dir / "fifo", {"--root", (dir / "root").string(), "command", "--config",
                               (dir / "fifo").string(), "is_config_loaded"});
  EXPECT_FALSE(config.had_to_unblock);
  EXPECT_NE(config.result.exit_code, 0);
}

}  // namespace
}  // namespace Zerapet::Testing
