/*
 * Emulates Windows service control on the registry: a service is a key under kServicesKey, and its
 * state, check point and remaining steps are values in that key, so all handles to one service see
 * the same progress. Start only records a pending state with a number of steps. No timer runs
 * here; each QueryStatus call moves a pending service one step on and settles it when no steps are
 * left, while PeekStatus looks without moving it. ResetServicesAtRestart puts the services it can
 * open into the state a restart would give.
 */
#include "probes/service_control.h"

#include <cstdint>
#include <optional>

#include "platform/current_environment.h"

namespace Zerapet::System {
namespace {

using Platform::RegistryKey;
using Platform::RegistryRoot;
namespace reg_access = Platform::reg_access;

constexpr std::u16string_view kStart = u"Start";
constexpr std::u16string_view kType = u"Type";
constexpr std::u16string_view kState = u"EmulatedState";
constexpr std::u16string_view kCheckPoint = u"EmulatedCheckPoint";
constexpr std::u16string_view kWaitHint = u"EmulatedWaitHint";
constexpr std::u16string_view kPendingSteps = u"EmulatedPendingSteps";
constexpr std::u16string_view kStartSteps = u"EmulatedStartSteps";
constexpr std::u16string_view kStartHint = u"EmulatedStartHint";
constexpr std::u16string_view kStartOutcome = u"EmulatedStartOutcome";

constexpr std::uint32_t kOwnProcess = 0x10;  // SERVICE_WIN32_OWN_PROCESS
constexpr std::uint32_t kDefaultStartSteps = 2;
constexpr std::uint32_t kDefaultStartHint = 2000;
// A step count that is never counted down: a pending service holding it stays pending until
// something else rewrites its state.
constexpr std::uint32_t kStuck = 0xFFFFFFFF;
// The 64-bit registry view is named explicitly, so 32-bit and 64-bit callers reach the same
// service keys.
constexpr std::uint32_t kAccess = reg_access::kAllAccess | reg_access::kWow64_64Key;

// Accepts only a DWORD of exactly four bytes; a missing value, another type or another size all
// give nothing. The bytes are joined lowest first, whatever the host's byte order: D0 07 00 00 is
// 0xD0 + 0x700 = 2000.
std::optional<std::uint32_t> ReadDword(const RegistryKey& key, std::u16string_view name) {
  Platform::RegistryValue value;
  if (key.GetValue(name, value) != Win32Error::kSuccess ||
      value.type != Platform::RegType::kDword || value.data.size() != 4) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value.data[0]) |
         (static_cast<std::uint32_t>(value.data[1]) << 8) |
         (static_cast<std::uint32_t>(value.data[2]) << 16) |
         (static_cast<std::uint32_t>(value.data[3]) << 24);
}

std::uint32_t ReadDword(const RegistryKey& key, std::u16string_view name, std::uint32_t fallback) {
  return ReadDword(key, name).value_or(fallback);
}

HResult FromWin32(std::uint32_t error) { return HResultFromWin32(error); }

// Without a current environment this fails, so after a success the callers use
// CurrentEnvironment() with no null check of their own. With `create` false a missing services key
// is an error rather than being made.
Win32Error OpenServicesKey(RegistryKey& out, bool create) {
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return Win32Error::kInvalidHandle;
  return create
             ? root->registry().CreateKey(RegistryRoot::kLocalMachine, kServicesKey, kAccess, out)
             : root->registry().OpenKey(RegistryRoot::kLocalMachine, kServicesKey, kAccess, out);
}

// Start types up to automatic come up with Windows; a key without a start type counts as on demand
// and stays down. The recorded outcome must also be a normal run, so an automatic service set to
// hang or stop is down after a restart.
bool RunsAfterRestart(const RegistryKey& key) {
  return ReadDword(key, kStart, service_start::kDemand) <= service_start::kAuto &&
         ReadDword(key, kStartOutcome, service_outcome::kRuns) == service_outcome::kRuns;
}

// The state a service key holds; a key without one has what a restart gave.
std::uint32_t CurrentState(const RegistryKey& key) {
  if (const auto state = ReadDword(key, kState)) return *state;
  return RunsAfterRestart(key) ? service_state::kRunning : service_state::kStopped;
}

bool IsPending(std::uint32_t state) {
  return state == service_state::kStartPending || state == service_state::kStopPending ||
         state == service_state::kContinuePending || state == service_state::kPausePending;
}

// Progress values are cleared together with the state change, so a later pending phase does not
// inherit an old check point or step count.
void SetSettled(RegistryKey& key, std::uint32_t state) {
  key.SetDword(kState, state);
  key.SetDword(kCheckPoint, 0);
  key.SetDword(kWaitHint, 0);
  key.SetDword(kPendingSteps, 0);
}

}  // namespace

HResult ServiceHandle::Open(std::u16string_view name, ServiceHandle& out) {
  // Closed before any check, so a failed open leaves an invalid handle, which the other methods
  // answer with the invalid handle error.
  out.key_.Close();
  RegistryKey services;
  // A backslash would reach a key below a service's own key, so such a name is treated as a
  // service that does not exist.
  if (name.empty() || name.find(u'\\') != std::u16string_view::npos ||
      OpenServicesKey(services, false) != Win32Error::kSuccess) {
    return FromWin32(service_error::kDoesNotExist);
  }
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root->registry().OpenKey(services, name, kAccess, out.key_) != Win32Error::kSuccess) {
    out.key_.Close();
    return FromWin32(service_error::kDoesNotExist);
  }
  return hresult::kOk;
}

// Polling is what makes time pass. After a Start with the default 2 steps, the first query reports
// start pending with check point 1, the second check point 2, and the third finds no steps left
// and reports running.
HResult ServiceHandle::QueryStatus(ServiceStatus& status) {
  if (!key_.valid()) return FromWin32(static_cast<std::uint32_t>(Win32Error::kInvalidHandle));
  status = ServiceStatus{};
  status.current_state = CurrentState(key_);
  if (!IsPending(status.current_state)) return hresult::kOk;

  const std::uint32_t steps_left = ReadDword(key_, kPendingSteps, 0);
  // The stuck step count holds for every pending state, but the hanging outcome counts only while
  // starting, so such a service can still finish a stop.
  const bool hangs =
      steps_left == kStuck ||
      (status.current_state == service_state::kStartPending &&
       ReadDword(key_, kStartOutcome, service_outcome::kRuns) == service_outcome::kHangs);
  std::uint32_t check_point = ReadDword(key_, kCheckPoint, 0);
  if (hangs) {
    // Pending for ever, with no progress to show.
  } else if (steps_left > 0) {
    // Both values are written back so that the next query, through this or another handle,
    // continues from here. The rising check point is how a polling caller recognises progress.
    key_.SetDword(kPendingSteps, steps_left - 1);
    key_.SetDword(kCheckPoint, ++check_point);
  } else {
    switch (status.current_state) {
      case service_state::kStartPending:
        // A service set to stop ends its start as stopped. The exit code goes into this answer
        // alone; SetSettled stores only the state.
        if (ReadDword(key_, kStartOutcome, service_outcome::kRuns) == service_outcome::kStops) {
          status.current_state = service_state::kStopped;
          status.win32_exit_code = service_error::kProcessAborted;
        } else {
          status.current_state = service_state::kRunning;
        }
        break;
      case service_state::kStopPending:
        status.current_state = service_state::kStopped;
        break;
      case service_state::kContinuePending:
        status.current_state = service_state::kRunning;
        break;
      // Pause pending is the only state left here, since IsPending let through just four.
      default:
        status.current_state = service_state::kPaused;
    }
    SetSettled(key_, status.current_state);
    return hresult::kOk;
  }
  status.check_point = check_point;
  status.wait_hint = ReadDword(key_, kWaitHint, 0);
  return hresult::kOk;
}

// Changes nothing in the key, so a service whose steps have run out still reads as pending until
// QueryStatus settles it.
HResult ServiceHandle::PeekStatus(ServiceStatus& status) const {
  if (!key_.valid()) return FromWin32(static_cast<std::uint32_t>(Win32Error::kInvalidHandle));
  status = ServiceStatus{};
  status.current_state = CurrentState(key_);
  if (IsPending(status.current_state)) {
    status.check_point = ReadDword(key_, kCheckPoint, 0);
    status.wait_hint = ReadDword(key_, kWaitHint, 0);
  }
  return hresult::kOk;
}

HResult ServiceHandle::Start() {
  if (!key_.valid()) return FromWin32(static_cast<std::uint32_t>(Win32Error::kInvalidHandle));
  // Checked before the state, so a disabled service gives the disabled error even while it is
  // running.
  if (ReadDword(key_, kStart, service_start::kDemand) == service_start::kDisabled) {
    return FromWin32(service_error::kDisabled);
  }
  // Pending and paused states also count as already running; only a stopped service can be
  // started.
  if (CurrentState(key_) != service_state::kStopped)
    return FromWin32(service_error::kAlreadyRunning);
  // The call returns with the service still pending. The key's own step count and hint replace the
  // defaults when present; with 0 steps the first query already settles the start.
  key_.SetDword(kState, service_state::kStartPending);
  key_.SetDword(kCheckPoint, 0);
  key_.SetDword(kWaitHint, ReadDword(key_, kStartHint, kDefaultStartHint));
  key_.SetDword(kPendingSteps, ReadDword(key_, kStartSteps, kDefaultStartSteps));
  return hresult::kOk;
}

std::size_t ResetServicesAtRestart() {
  RegistryKey services;
  if (OpenServicesKey(services, false) != Win32Error::kSuccess) return 0;
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  std::size_t count = 0;
  std::u16string name;
  for (std::uint32_t i = 0; services.EnumKey(i, name) == Win32Error::kSuccess; ++i) {
    RegistryKey service;
    if (root->registry().OpenKey(services, name, kAccess, service) != Win32Error::kSuccess)
      continue;
    // Whatever state was stored, even a stuck pending one, is dropped: the new one depends only on
    // the start type and the outcome. Only values are written, so the subkey indexes of the loop
    // stay valid.
    SetSettled(service,
               RunsAfterRestart(service) ? service_state::kRunning : service_state::kStopped);
    ++count;
  }
  return count;
}

HResult CreateService(std::u16string_view name, std::uint32_t start_type) {
  // Refuses the forward slash as well as the backslash, which Open does not.
  if (name.empty() || name.find_first_of(u"\\/") != std::u16string_view::npos) {
    return hresult::kInvalidArg;
  }
  RegistryKey services;
  if (const Win32Error error = OpenServicesKey(services, true); error != Win32Error::kSuccess) {
    return FromWin32(static_cast<std::uint32_t>(error));
  }
  RegistryKey service;
  bool created = false;
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (const Win32Error error =
          root->registry().CreateKey(services, name, kAccess, service, &created);
      error != Win32Error::kSuccess) {
    return FromWin32(static_cast<std::uint32_t>(error));
  }
  // An existing service keeps its type and start type: `start_type` is then ignored and the result
  // is still success.
  if (created) {
    service.SetDword(kType, kOwnProcess);
    service.SetDword(kStart, start_type);
  }
  return hresult::kOk;
}

std::vector<std::u16string> ListServices() {
  std::vector<std::u16string> names;
  RegistryKey services;
  if (OpenServicesKey(services, false) != Win32Error::kSuccess) return names;
  std::u16string name;
  for (std::uint32_t i = 0; services.EnumKey(i, name) == Win32Error::kSuccess; ++i) {
    names.push_back(name);
  }
  return names;
}

// A service that cannot be opened answers on demand, the same as one without a start type, so the
// result does not tell whether the service exists.
std::uint32_t ServiceStartType(std::u16string_view name) {
  RegistryKey services;
  RegistryKey service;
  if (OpenServicesKey(services, false) != Win32Error::kSuccess ||
      Platform::CurrentEnvironment()->registry().OpenKey(services, name, kAccess, service) !=
          Win32Error::kSuccess) {
    return service_start::kDemand;
  }
  return ReadDword(service, kStart, service_start::kDemand);
}

}  // namespace Zerapet::System
