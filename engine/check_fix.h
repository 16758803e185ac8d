// Check/fix objects: one object per kind of thing the configuration document
// can ask about (a registry value, a COM control, ...). Each checks an entry
// and, where it can, fixes it. The group operations below run the object of
// a check list's type over the list, or the objects named by an item's
// detect entries over the item, and store each answer as the entry's status.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/config_document.h"

namespace Zerapet::Assistant {

// Result of every check and fix; the same codes are stored as entry status.
using CheckResult = std::int32_t;

namespace check_result {
inline constexpr CheckResult Passed = 2;        // as required, or the fix succeeded
inline constexpr CheckResult Outdated = 1;      // present, other version or digest
inline constexpr CheckResult NotChecked = 0;    // not reached yet; list type without object
inline constexpr CheckResult NotPossible = -1;  // this object cannot do it for this entry
inline constexpr CheckResult Failed = -2;       // missing or wrong, or the fix failed
inline constexpr CheckResult Disabled = -3;     // COM control switched off in the browser
inline constexpr CheckResult Cancelled = -4;    // the user declined a root certificate
inline constexpr CheckResult NoSuchType = -5;   // a detect entry names no check type
}  // namespace check_result

// The interface of every check/fix object. The group slots run once around
// the entries of a group; an answer other than Passed from a Begin slot
// stands for the whole group.
class ICheckFix {
 public:
  virtual ~ICheckFix() = default;
  virtual CheckResult BeginCheck() { return check_result::Passed; }
  virtual CheckResult Check(ConfigEntry& entry) = 0;
  virtual CheckResult EndCheck() { return check_result::Passed; }
  virtual CheckResult BeginFix() { return check_result::Passed; }
  virtual CheckResult Fix(ConfigEntry& entry) = 0;
  virtual CheckResult EndFix() { return check_result::Passed; }

 protected:
  ICheckFix() = default;
  ICheckFix(const ICheckFix&) = default;
  ICheckFix& operator=(const ICheckFix&) = default;
};

// The shared object of a type name (exact, case-sensitive), or null. The
// objects are made on the first call and live until the process ends, so
// state an object keeps carries from one call to the next.
ICheckFix* GetCheckFix(std::string_view type);

// Checks every entry of the list with the object of its type. With `stop`
// the first failing entry ends the check.
CheckResult RunListCheck(CheckList& list, bool stop);

// Fixes the entries of the list whose status is not Passed.
CheckResult RunListFix(CheckList& list);

// The outcome of one detect entry: its own check between the object's
// group slots; the check's answer is stored as the entry's status.
CheckResult CheckDetectEntry(ICheckFix& check_fix, ConfigEntry& entry);

// Checks the item's detect entries, each with the object its "dtype" names.
CheckResult RunItemCheck(CheckItem& item, bool stop);

// RunItemCheck without stopping. Outside WOW64 the detect entries with "bit"
// "64" are left out: the others are checked on copies, so the item's own
// statuses stay as they were.
CheckResult CheckItemForThisSystem(CheckItem& item);

}  // namespace Zerapet::Assistant
