// Starting a service and waiting for it, as the service fix does.
#pragma once

#include <cstdint>

#include "common/error_codes.h"
#include "probes/service_control.h"

namespace Zerapet::Assistant {

// The waits between status queries, and the time they add up to.
class IServiceWait {
 public:
  virtual ~IServiceWait() = default;
  virtual void Wait(std::uint32_t milliseconds) = 0;
  virtual std::uint64_t NowMilliseconds() const = 0;
};

// The waits for an emulated service: nothing runs beside the caller (the
// service moves on at each query), so time passes only by the waits.
class EmulatedServiceWait : public IServiceWait {
 public:
  void Wait(std::uint32_t milliseconds) override { now_ += milliseconds; }
  std::uint64_t NowMilliseconds() const override { return now_; }

 private:
  std::uint64_t now_ = 0;
};

// Starts a stopped (or stopping) service and waits until it runs. 0 when it
// runs; 1 when there was nothing to start (running, paused, or pending
// otherwise: left as it is); HRESULT_FROM_WIN32(ERROR_TIMEOUT) when a stop
// showed no progress for longer than its wait hint; E_FAIL when the start
// ended in another state; the error of a failing call otherwise. Each wait
// is a tenth of the wait hint, at least 1 s and at most 10 s; a growing
// check point starts the measurement again.
HResult StartServiceAndWait(System::ServiceHandle& service, IServiceWait& wait);

}  // namespace Zerapet::Assistant
