// Service checks (type "service"): a Windows service must be running; the
// fix starts it.
#pragma once

#include "engine/check_fix.h"

namespace Zerapet::Assistant {

class CheckFixService : public ICheckFix {
 public:
  // 2 when the service named by the entry's text runs; -2 otherwise (also
  // when it does not exist, is paused or is pending).
  CheckResult Check(ConfigEntry& entry) override;
  // 2 when it runs after StartServiceAndWait or there was nothing to start
  // (a paused service is left paused); -2 otherwise.
  CheckResult Fix(ConfigEntry& entry) override;
};

}  // namespace Zerapet::Assistant
