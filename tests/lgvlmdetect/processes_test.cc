// Two processes reading one key at once: the device mutex keeps each
// process's exchanges with the key together.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <set>

#include "tests/lgvlmdetect/lg_key_fixture.h"

extern char** environ;

namespace Zerapet::Testing {
namespace {

constexpr int kReadsPerProcess = 4;

// Starts a client whose output goes to `output`. The clients are started and
// awaited from this thread alone: the test bed's preload handles descriptors
// out of ThreadSanitizer's sight, so descriptors made on several threads of
// this process would look like races.
pid_t StartClient(const std::filesystem::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string reads = std::to_string(kReadsPerProcess);
  std::vector<char*> argv = {const_cast<char*>(LG_KEY_CLIENT),
                             const_cast<char*>(LGVLMDETECT_LIBRARY),
                             const_cast<char*>(reads.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, LG_KEY_CLIENT, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(LgKeyTest, TwoProcessesNeverInterleaveTheirExchanges) {
  std::vector<SimulatedContainer> containers;
  containers.reserve(3);
  for (int i = 0; i < 3; ++i) {
    containers.push_back({"c" + std::to_string(i),
                          0,
                          {{0, MakeTestCertificate("user", i + 1, "20300606000000Z")},
                           {1, MakeTestCertificate("user", i + 11)}}});
  }
  simulator_->AddKey("sdb", MakeKey(1, containers));
  // Each answer takes a little while, so that both processes are at the key
  // together.
  simulator_->SetAnswerDelay(std::chrono::microseconds(200));

  const pid_t first = StartClient(temp_ / "first.out");
  const pid_t second = StartClient(temp_ / "second.out");
  EXPECT_EQ(WaitFor(first), 0);
  EXPECT_EQ(WaitFor(second), 0);
  std::string expected;
  for (int i = 0; i < kReadsPerProcess; ++i) expected += "0 2030-06-06\n";
  EXPECT_EQ(ReadFile(temp_ / "first.out"), expected);
  EXPECT_EQ(ReadFile(temp_ / "second.out"), expected);

  // Every opening of the device makes one session; a session's exchanges
  // must form one unbroken run.
  const auto exchanges = simulator_->Exchanges();
  std::set<std::uint64_t> finished;
  std::uint64_t current = 0;
  for (const auto& exchange : exchanges) {
    if (exchange.session == current) continue;
    ASSERT_EQ(finished.count(exchange.session), 0u)
        << "session " << exchange.session << " resumed after another session's exchanges";
    if (current != 0) finished.insert(current);
    current = exchange.session;
  }
  // Each read: enumeration, the search for the key and the operation.
  EXPECT_EQ(finished.size() + 1, 2u * kReadsPerProcess * 3);
}

}  // namespace
}  // namespace Zerapet::Testing
