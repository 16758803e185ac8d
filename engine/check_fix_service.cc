#include "engine/check_fix_service.h"

#include "common/utf.h"
#include "engine/start_service.h"
#include "probes/service_control.h"

namespace Zerapet::Assistant {

CheckResult CheckFixService::Check(ConfigEntry& entry) {
  System::ServiceHandle service;
  System::ServiceStatus status;
  if (Failed(System::ServiceHandle::Open(Utf8ToUtf16(entry.text), service)) ||
      Failed(service.QueryStatus(status))) {
    return check_result::Failed;
  }
  return status.current_state == System::service_state::kRunning ? check_result::Passed
                                                                 : check_result::Failed;
}

CheckResult CheckFixService::Fix(ConfigEntry& entry) {
  System::ServiceHandle service;
  if (Failed(System::ServiceHandle::Open(Utf8ToUtf16(entry.text), service))) {
    return check_result::Failed;
  }
  EmulatedServiceWait wait;
  const HResult started = StartServiceAndWait(service, wait);
  return started == hresult::kOk || started == hresult::kFalse ? check_result::Passed
                                                               : check_result::Failed;
}

}  // namespace Zerapet::Assistant
