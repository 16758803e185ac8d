// Trusted-site checks (type "trust"): an address must be in Internet
// Explorer's Trusted sites zone; the fix adds it.
#pragma once

#include "engine/check_fix.h"

namespace Zerapet::Assistant {

class CheckFixTrust : public ICheckFix {
 public:
  // 2 when the entry's address is in zone 2 (Trusted sites), -2 otherwise.
  CheckResult Check(ConfigEntry& entry) override;
  // 2 when it is there already or has been added; -2 when it cannot be.
  CheckResult Fix(ConfigEntry& entry) override;
};

}  // namespace Zerapet::Assistant
