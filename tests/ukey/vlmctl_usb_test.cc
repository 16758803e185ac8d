// vlmctl usb list over a simulated USB tree: the tree as the key scan walks
// it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/usb_test_bed.h"

namespace Zerapet::Testing {
namespace {

TEST(VlmctlUsbTest, ListsTheTreeWithIdentifiers) {
  UsbTestBed bed;
  EXPECT_EQ(RunProcess(VLMCTL_PROGRAM, {"usb", "list"}).out, "no USB host controllers\n");
  const auto root = bed.AddController(1);
  const auto hub = bed.AddHub(root, 2);
  bed.AddDevice(hub, 1, 0x096e, 0x0a12);
  bed.AddDevice(
      root, 1,
      {.vendor = 1, .product = 2, .descriptor = false, .attributes = {{"idVendor", "garbage"}}});
  bed.AddController(2);
  const auto result = RunProcess(VLMCTL_PROGRAM, {"usb", "list"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "usb1 1d6b:0002 hub (controller 0000:00:11.0)\n"
            "  1-1 ????:????\n"
            "  1-2 05e3:0610 hub\n"
            "    1-2.1 096e:0a12\n"
            "usb2 1d6b:0002 hub (controller 0000:00:12.0)\n");
  EXPECT_EQ(RunProcess(VLMCTL_PROGRAM, {"usb", "tree"}).exit_code, 2);
}

// "vlmctl usb watch" as a child process whose standard output is read line
// by line; interrupted (SIGINT) when the object goes.
class WatchProcess {
 public:
  explicit WatchProcess(std::vector<std::string> args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    read_end_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    args.insert(args.begin(), {VLMCTL_PROGRAM, "usb", "watch"});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, VLMCTL_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
  }
  ~WatchProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGINT);
      waitpid(pid_, nullptr, 0);
    }
    if (read_end_ >= 0) close(read_end_);
  }
  WatchProcess(const WatchProcess&) = delete;
  WatchProcess& operator=(const WatchProcess&) = delete;

  // The next line printed; empty when the program ends first (or after a
  // generous limit that only keeps a broken build from hanging).
  std::string NextLine() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      if (read_end_ < 0 || std::chrono::steady_clock::now() > limit) return {};
      pollfd ready{read_end_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char chunk[256];
      const ssize_t got = read(read_end_, chunk, sizeof(chunk));
      if (got <= 0) return {};
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  pid_t pid_ = -1;
  int read_end_ = -1;
  std::string buffer_;
};

// The key adapters report after the events of each plug and pull-out; a key
// attached at the start is reported at once.
TEST(VlmctlUsbTest, WatchPrintsEventsAndWhatTheKeyAdaptersReport) {
  UsbTestBed bed;
  const auto root = bed.AddController(1);
  bed.AddDevice(root, 1, 0x2d4b, 0x0a01);
  WatchProcess watch({"--key", "wdc_key=096e0201|096e0304", "--key", "wdc_Yjkey=2d4b0a01"});
  EXPECT_EQ(watch.NextLine(), "onKeyPlugged(\"wdc_Yjkey\")");
  // The first report comes after the monitor receives: the plug is seen.
  const auto key = bed.AddDevice(root, 2, 0x096e, 0x0304);
  EXPECT_EQ(watch.NextLine(), "add 1-2 096e:0304 usb_device");
  // The re-check after "add" reads the tree as it is, so on a loaded machine
  // its report may come before the next event is printed: each event and
  // its report may come in either order, but each exactly once.
  bed.Event(key, "bind");
  EXPECT_THAT((std::vector{watch.NextLine(), watch.NextLine()}),
              ::testing::UnorderedElementsAre("bind 1-2 096e:0304 usb_device",
                                              "onKeyPlugged(\"wdc_key\")"));
  bed.Remove(key);
  EXPECT_THAT((std::vector{watch.NextLine(), watch.NextLine()}),
              ::testing::UnorderedElementsAre("remove 1-2 096e:0304 usb_device",
                                              "onKeyUnplugged()"));
}

// The identifiers of a configuration document's key items, as "get_config"
// hands them over: items of other classes and types add nothing.
TEST(VlmctlUsbTest, WatchTakesTheKeysOfAConfigurationDocument) {
  TempDir temp;
  const auto document = temp / "item.xml";
  WriteFile(document, R"(<checkitems>
  <item type="wdc_Yjkey" cls="ctrl" keyid="096e0304"/>
  <item type="wdc_other" cls="key" keyid="096e0304"/>
  <item type="wdc_key" cls="key" keyid="096e0201|096e0304"/>
</checkitems>)");
  UsbTestBed bed;
  const auto root = bed.AddController(1);
  bed.AddDevice(root, 1, 0x096e, 0x0304);
  WatchProcess watch({"--config", document.string()});
  EXPECT_EQ(watch.NextLine(), "onKeyPlugged(\"wdc_key\")");
}

TEST(VlmctlUsbTest, WatchRefusesUnknownOptions) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"usb", "watch", "--key"},
                                             {"usb", "watch", "--key", "wdc_key"},
                                             {"usb", "watch", "-x"}}) {
    const auto result = RunProcess(VLMCTL_PROGRAM, args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find("usage: vlmctl usb"), std::string::npos);
  }
  const auto result = RunProcess(VLMCTL_PROGRAM, {"usb", "watch", "--config", "/nonexistent"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("cannot read /nonexistent"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace Zerapet::Testing
