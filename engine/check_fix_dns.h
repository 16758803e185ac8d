// DNS checks (type "dns"): a bank host name resolves only to the addresses
// the bank publishes.
#pragma once

#include "engine/check_fix.h"

namespace Zerapet::Assistant {

// Entry: the host name as text; "ip" the accepted IPv4 addresses in dotted
// form, separated by "|".
class CheckFixDns : public ICheckFix {
 public:
  // -1 while Internet Explorer uses a proxy (the name is then resolved by
  // the proxy, not here); -2 when the name resolves to nothing or to an
  // address not accepted; 2 when every address it resolves to is accepted.
  CheckResult Check(ConfigEntry& entry) override;
  // Nothing to repair: -1.
  CheckResult Fix(ConfigEntry& entry) override;
};

}  // namespace Zerapet::Assistant
