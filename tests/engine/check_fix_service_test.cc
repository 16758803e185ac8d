// The service check and fix over the emulated service control manager.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/check_fix.h"
#include "engine/start_service.h"
#include "probes/service_control.h"
#include "tests/engine/check_fix_test_support.h"

namespace Zerapet::Assistant {
namespace {

using Platform::RegistryRoot;
namespace state = System::service_state;

class CheckFixServiceTest : public Testing::CheckFixFixture {
 protected:
  // A service of this start type with these emulation values.
  void AddService(std::u16string_view name, std::uint32_t start,
                  const std::vector<std::pair<std::u16string, std::uint32_t>>& values = {}) {
    ASSERT_EQ(System::CreateService(name, start), hresult::kOk);
    Platform::RegistryKey key =
        CreateKey(RegistryRoot::kLocalMachine,
                  std::u16string(System::kServicesKey) + u"\\" + std::u16string(name));
    for (const auto& [value, data] : values) key.SetDword(value, data);
  }
  static CheckResult Run(const char* service, bool fix) {
    ConfigEntry entry = Testing::Entry(service);
    ICheckFix* check_fix = GetCheckFix("service");
    return fix ? check_fix->Fix(entry) : check_fix->Check(entry);
  }
  static std::uint32_t State(std::u16string_view name) {
    System::ServiceHandle service;
    System::ServiceStatus status;
    EXPECT_EQ(System::ServiceHandle::Open(name, service), hresult::kOk);
    EXPECT_EQ(service.QueryStatus(status), hresult::kOk);
    return status.current_state;
  }
};

TEST_F(CheckFixServiceTest, TableOfServices) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::u16string, std::uint32_t>> values;
    std::uint32_t start;
    CheckResult check;
    CheckResult fix;
    std::uint32_t after;  // the state after the fix
  };
  const Case cases[] = {
      {"Running", {{u"EmulatedState", state::kRunning}}, 3, 2, 2, state::kRunning},
      {"AutoAfterRestart", {}, 2, 2, 2, state::kRunning},
      {"Stopped", {}, 3, -2, 2, state::kRunning},
      {"SlowStart",
       {{u"EmulatedStartSteps", 30}, {u"EmulatedStartHint", 1500}},
       3,
       -2,
       2,
       state::kRunning},
      // Paused counts as failed, and the fix leaves it paused.
      {"Paused", {{u"EmulatedState", state::kPaused}}, 3, -2, 2, state::kPaused},
      {"Disabled", {}, 4, -2, -2, state::kStopped},
      {"StopsAgain", {{u"EmulatedStartOutcome", 1}}, 3, -2, -2, state::kStopped},
      {"Hangs", {{u"EmulatedStartOutcome", 2}}, 3, -2, -2, state::kStartPending},
      // A stop in progress is waited for, then the service is started.
      {"Stopping",
       {{u"EmulatedState", state::kStopPending},
        {u"EmulatedPendingSteps", 3},
        {u"EmulatedWaitHint", 5000}},
       3,
       -2,
       2,
       state::kRunning},
      // A stop without progress beyond its hint: ERROR_TIMEOUT.
      {"StopHangs",
       {{u"EmulatedState", state::kStopPending},
        {u"EmulatedPendingSteps", 0xFFFFFFFF},
        {u"EmulatedWaitHint", 3000}},
       3,
       -2,
       -2,
       state::kStopPending},
  };
  for (const Case& c : cases) {
    const std::u16string name(c.name, c.name + std::char_traits<char>::length(c.name));
    AddService(name, c.start, c.values);
    EXPECT_EQ(Run(c.name, false), c.check) << c.name;
    EXPECT_EQ(Run(c.name, true), c.fix) << c.name;
    EXPECT_EQ(State(name), c.after) << c.name;
  }
  EXPECT_EQ(Run("NoSuchService", false), check_result::Failed);
  EXPECT_EQ(Run("NoSuchService", true), check_result::Failed);
  EXPECT_EQ(Run("Services\\..\\x", false), check_result::Failed);

  System::ServiceHandle service;
  ASSERT_EQ(System::ServiceHandle::Open(u"StopHangs", service), hresult::kOk);
  EmulatedServiceWait wait;
  EXPECT_EQ(StartServiceAndWait(service, wait), HResultFromWin32(1460));  // ERROR_TIMEOUT
}

// The waits between queries: a tenth of the hint, at least 1 s, at most
// 10 s; a start without progress is given up after its hint.
class RecordingWait : public IServiceWait {
 public:
  void Wait(std::uint32_t milliseconds) override {
    waits.push_back(milliseconds);
    now_ += milliseconds;
  }
  std::uint64_t NowMilliseconds() const override { return now_; }
  std::vector<std::uint32_t> waits;

 private:
  std::uint64_t now_ = 0;
};

TEST_F(CheckFixServiceTest, WaitsFollowTheHint) {
  AddService(u"Long", 3, {{u"EmulatedStartSteps", 2}, {u"EmulatedStartHint", 300000}});
  AddService(u"Short", 3, {{u"EmulatedStartSteps", 2}, {u"EmulatedStartHint", 50}});
  AddService(u"Medium", 3, {{u"EmulatedStartSteps", 1}, {u"EmulatedStartHint", 30000}});
  AddService(u"Stuck", 3, {{u"EmulatedStartOutcome", 2}, {u"EmulatedStartHint", 4000}});
  struct Case {
    std::u16string name;
    HResult result;
    std::vector<std::uint32_t> waits;
  };
  const Case cases[] = {
      // The query right after the start shows the first check point.
      {u"Long", hresult::kOk, {10000, 10000}},
      {u"Short", hresult::kOk, {1000, 1000}},
      {u"Medium", hresult::kOk, {3000}},
      {u"Stuck", hresult::kFail, {1000, 1000, 1000, 1000, 1000}},
  };
  for (const Case& c : cases) {
    System::ServiceHandle service;
    ASSERT_EQ(System::ServiceHandle::Open(c.name, service), hresult::kOk);
    RecordingWait wait;
    EXPECT_EQ(StartServiceAndWait(service, wait), c.result);
    EXPECT_EQ(wait.waits, c.waits);
  }
}

TEST_F(CheckFixServiceTest, RestartRunsAutomaticServicesOnly) {
  AddService(u"Auto", 2, {{u"EmulatedState", state::kStopped}});
  AddService(u"Demand", 3, {{u"EmulatedState", state::kRunning}});
  AddService(u"Halfway", 3,
             {{u"EmulatedState", state::kStartPending}, {u"EmulatedPendingSteps", 9}});
  EXPECT_GE(System::ResetServicesAtRestart(), 3u);
  EXPECT_EQ(State(u"Auto"), state::kRunning);
  EXPECT_EQ(State(u"Demand"), state::kStopped);
  EXPECT_EQ(State(u"Halfway"), state::kStopped);
}

}  // namespace
}  // namespace Zerapet::Assistant
