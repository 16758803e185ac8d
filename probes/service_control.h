// The emulated service control manager. Each service is a key under
// HKLM\SYSTEM\CurrentControlSet\Services, with Windows' own values ("Start",
// "Type", "DisplayName") beside the emulation's: the run state and how a
// start goes. Nothing runs: a pending state moves on by one check point at
// each status query, so a caller that waits and queries as it would for a
// real service sees the service come up.
//
// Emulation values (REG_DWORD) of a service key:
//   "EmulatedState"        the current state (service_state); missing: what a
//                          restart makes of the start type (ResetAtRestart)
//   "EmulatedCheckPoint"   the check point of a pending state
//   "EmulatedWaitHint"     the wait hint in ms of a pending state
//   "EmulatedPendingSteps" queries left before a pending state ends;
//                          0xFFFFFFFF: it never ends nor shows progress
//   "EmulatedStartSteps"   queries a start stays pending (default 2)
//   "EmulatedStartHint"    the wait hint a start announces (default 2000 ms)
//   "EmulatedStartOutcome" 0 the service runs, 1 it stops again (exit code
//                          1067), 2 it hangs in START_PENDING
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_codes.h"
#include "platform/registry/registry.h"

namespace Zerapet::System {

// SERVICE_STATUS's dwCurrentState.
namespace service_state {
inline constexpr std::uint32_t kStopped = 1;
inline constexpr std::uint32_t kStartPending = 2;
inline constexpr std::uint32_t kStopPending = 3;
inline constexpr std::uint32_t kRunning = 4;
inline constexpr std::uint32_t kContinuePending = 5;
inline constexpr std::uint32_t kPausePending = 6;
inline constexpr std::uint32_t kPaused = 7;
}  // namespace service_state

// The "Start" value.
namespace service_start {
inline constexpr std::uint32_t kBoot = 0;
inline constexpr std::uint32_t kSystem = 1;
inline constexpr std::uint32_t kAuto = 2;
inline constexpr std::uint32_t kDemand = 3;
inline constexpr std::uint32_t kDisabled = 4;
}  // namespace service_start

namespace service_outcome {
inline constexpr std::uint32_t kRuns = 0;
inline constexpr std::uint32_t kStops = 1;
inline constexpr std::uint32_t kHangs = 2;
}  // namespace service_outcome

// The service errors Windows gives.
namespace service_error {
inline constexpr std::uint32_t kAlreadyRunning = 1056;  // ERROR_SERVICE_ALREADY_RUNNING
inline constexpr std::uint32_t kDisabled = 1058;        // ERROR_SERVICE_DISABLED
inline constexpr std::uint32_t kDoesNotExist = 1060;    // ERROR_SERVICE_DOES_NOT_EXIST
inline constexpr std::uint32_t kSpecificError = 1066;   // ERROR_SERVICE_SPECIFIC_ERROR
inline constexpr std::uint32_t kProcessAborted = 1067;  // ERROR_PROCESS_ABORTED
inline constexpr std::uint32_t kTimeout = 1460;         // ERROR_TIMEOUT
}  // namespace service_error

inline constexpr std::u16string_view kServicesKey = u"SYSTEM\\CurrentControlSet\\Services";

struct ServiceStatus {
  std::uint32_t current_state = service_state::kStopped;
  std::uint32_t win32_exit_code = 0;
  std::uint32_t check_point = 0;
  std::uint32_t wait_hint = 0;  // ms
};

// One open service (OpenService with all access).
class ServiceHandle {
 public:
  ServiceHandle() = default;
  // Opens the service `name` of the current environment root: 0, or
  // ERROR_SERVICE_DOES_NOT_EXIST (as an HRESULT) when there is none.
  static HResult Open(std::u16string_view name, ServiceHandle& out);

  // QueryServiceStatusEx; a pending state moves one step on.
  HResult QueryStatus(ServiceStatus& status);
  // The status as it stands, without moving a pending state on (a tool's
  // look).
  HResult PeekStatus(ServiceStatus& status) const;
  // StartService without arguments: the service is start-pending after it.
  HResult Start();

 private:
  Platform::RegistryKey key_;
};

// The state after a restart of the machine: boot, system and automatic
// services run (unless their start stops them), the others are stopped;
// nothing is pending. Answers how many services there are.
std::size_t ResetServicesAtRestart();

// Creates the service key (an own-process service) when it is missing.
HResult CreateService(std::u16string_view name, std::uint32_t start_type);

// The names of the services, in the registry's order.
std::vector<std::u16string> ListServices();

// The "Start" value; demand start when missing.
std::uint32_t ServiceStartType(std::u16string_view name);

}  // namespace Zerapet::System
