// COM control checks (type "clsid"): a browser control is registered, its
// server file is of the required version or digest, and the user has not
// switched it off in Internet Explorer's add-on settings.
#pragma once

#include "engine/check_fix.h"

namespace Zerapet::Assistant {

class CheckFixCOM : public ICheckFix {
 public:
  // -2 not registered; 1 or -2 from the server file's test; -3 switched
  // off; 2 otherwise.
  CheckResult Check(ConfigEntry& entry) override;
  // Switches a disabled control back on (2); a missing control is -1, since
  // controls are installed by their items; other answers as the check's.
  CheckResult Fix(ConfigEntry& entry) override;
};

}  // namespace Zerapet::Assistant
