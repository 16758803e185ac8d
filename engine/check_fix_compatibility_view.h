// Internet Explorer's compatibility view (type "compatibility"): the bank's
// sites must be in the user's compatibility view list, unless every site is
// shown in compatibility view anyway; the fix adds them.
#pragma once

#include <string_view>

#include "engine/check_fix.h"

namespace Zerapet::Assistant {

// Whether the list "UserFilter" (the user's, else the machine's) holds an
// entry that `site` begins with, ignoring case. False when the value cannot
// be read, a value longer than the read buffer included.
bool IsInCompatibilityList(std::u16string_view site);

// Adds `site` to the user's list unless it is listed already. A user's
// value that cannot be read as a list, or is missing, is started anew; one
// longer than the read buffer is left as it is and the add fails, so a long
// list is never replaced by a list of one entry.
bool AddToCompatibilityList(std::u16string_view site);

class CheckFixCompatibilityView : public ICheckFix {
 public:
  // Notes whether AllSitesCompatibilityMode (the user's, else the machine's)
  // is set; answers 2.
  CheckResult BeginCheck() override;
  // 2 when all sites are shown in compatibility view or the entry's site is
  // listed; -2 otherwise.
  CheckResult Check(ConfigEntry& entry) override;
  // 2 when all sites are shown in compatibility view or the site is (now)
  // listed; -2 when the add fails.
  CheckResult Fix(ConfigEntry& entry) override;

 private:
  bool all_sites_ = false;  // as of the last BeginCheck
};

}  // namespace Zerapet::Assistant
