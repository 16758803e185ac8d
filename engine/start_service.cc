#include "engine/start_service.h"

#include <algorithm>

namespace Zerapet::Assistant {
namespace {

constexpr std::uint32_t kShortestWait = 1000;
constexpr std::uint32_t kLongestWait = 10000;

std::uint32_t WaitFor(const System::ServiceStatus& status) {
  return std::clamp(status.wait_hint / 10, kShortestWait, kLongestWait);
}

enum class Outcome { kLeft, kNoProgress, kFailed };

// Waits while the service stays in `pending`, as long as its check point
// keeps growing within its wait hint. `error` receives a failed query.
Outcome WaitWhile(System::ServiceHandle& service, IServiceWait& wait, std::uint32_t pending,
                  System::ServiceStatus& status, HResult& error) {
  std::uint64_t since = wait.NowMilliseconds();
  std::uint32_t check_point = status.check_point;
  while (status.current_state == pending) {
    wait.Wait(WaitFor(status));
    error = service.QueryStatus(status);
    if (Failed(error)) return Outcome::kFailed;
    if (status.current_state != pending) break;
    if (status.check_point > check_point) {
      since = wait.NowMilliseconds();
      check_point = status.check_point;
    } else if (wait.NowMilliseconds() - since > status.wait_hint) {
      return Outcome::kNoProgress;
    }
  }
  return Outcome::kLeft;
}

}  // namespace

HResult StartServiceAndWait(System::ServiceHandle& service, IServiceWait& wait) {
  namespace state = System::service_state;
  System::ServiceStatus status;
  HResult error = service.QueryStatus(status);
  if (Failed(error)) return error;
  if (status.current_state != state::kStopped && status.current_state != state::kStopPending) {
    return hresult::kFalse;
  }
  switch (WaitWhile(service, wait, state::kStopPending, status, error)) {
    case Outcome::kFailed:
      return error;
    case Outcome::kNoProgress:
      return HResultFromWin32(System::service_error::kTimeout);
    case Outcome::kLeft:
      break;
  }
  if (error = service.Start(); Failed(error)) return error;
  if (error = service.QueryStatus(status); Failed(error)) return error;
  // A start that shows no progress within its hint is waited for no longer.
  if (WaitWhile(service, wait, state::kStartPending, status, error) == Outcome::kFailed) {
    return error;
  }
  return status.current_state == state::kRunning ? hresult::kOk : hresult::kFail;
}

}  // namespace Zerapet::Assistant
