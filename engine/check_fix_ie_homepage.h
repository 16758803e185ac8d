// Internet Explorer's home-page lock (type "iehomepage"): the home page must
// not be locked by the user's policy value "Homepage"; the fix removes the
// lock. All the work is in the group slots: lists of this type carry no
// entries.
#pragma once

#include "engine/check_fix.h"

namespace Zerapet::Assistant {

class CheckFixIEHomepage : public ICheckFix {
 public:
  // -2 when "Homepage" is a REG_DWORD other than 0; 2 otherwise, also
  // without the policy key.
  CheckResult BeginCheck() override;
  // Deletes a set lock: -2 only when that deletion fails, otherwise 2.
  CheckResult BeginFix() override;
  CheckResult Check(ConfigEntry& entry) override;  // -1
  CheckResult Fix(ConfigEntry& entry) override;    // -1
};

}  // namespace Zerapet::Assistant
