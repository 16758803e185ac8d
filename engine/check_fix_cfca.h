// The CFCA certificates (type "cfca"): the five older CFCA root and
// intermediate CA certificates must be in the current user's stores; the fix
// imports the copies the program carries. All the work is in the group
// slots: a "cfca" check list carries no entries.
#pragma once

#include "engine/check_fix.h"

namespace Zerapet::Assistant {

class CheckFixCFCA : public ICheckFix {
 public:
  // 2 when all five are found (each by its organization), else -2.
  CheckResult BeginCheck() override;
  // Imports each missing one in order: 2 when all are present afterwards;
  // -4 when the user declines the root, -2 for any other failed import
  // (later certificates are then not looked at).
  CheckResult BeginFix() override;
  CheckResult Check(ConfigEntry& entry) override;  // -1
  CheckResult Fix(ConfigEntry& entry) override;    // -1
};

}  // namespace Zerapet::Assistant
