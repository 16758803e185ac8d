// Two processes reading one key at once: the device mutex keeps each
// process's exchanges with the key together.
#include <future>
#include <map>
#include <set>

#include "tests/lgvlmdetect/lg_key_fixture.h"
#include "tests/support/run_process.h"

namespace Zerapet::Testing {
namespace {

constexpr int kReadsPerProcess = 4;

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

  const auto run = [] {
    return RunProcess(LG_KEY_CLIENT, {LGVLMDETECT_LIBRARY, std::to_string(kReadsPerProcess)});
  };
  auto first = std::async(std::launch::async, run);
  auto second = std::async(std::launch::async, run);
  std::string expected;
  for (int i = 0; i < kReadsPerProcess; ++i) expected += "0 2030-06-06\n";
  for (auto* outcome : {&first, &second}) {
    const ProcessResult result = outcome->get();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, expected);
  }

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
