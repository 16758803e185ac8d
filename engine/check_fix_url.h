// Reachability checks (type "url"): a connection to the host of an address
// can be made.
#pragma once

#include "engine/check_fix.h"

namespace Zerapet::Assistant {

// Entry: an http or https address as text.
class CheckFixUrl : public ICheckFix {
 public:
  // 2 when a TCP connection to the address's host and port is made (and
  // closed again at once, nothing sent: a forced connection check); -2
  // when none can be made or the address cannot be read.
  CheckResult Check(ConfigEntry& entry) override;
  // Nothing to repair: -1.
  CheckResult Fix(ConfigEntry& entry) override;
};

}  // namespace Zerapet::Assistant
