// The request a thread other than the UI thread sends to the page host, and
// which the UI thread carries out while the sender waits (the record lives
// on the sender's stack for the duration of the call).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "common/variant.h"
#include "ui/bs_dialog.h"

namespace Zerapet::UI {

// The window message that carries the request (WM_USER+1): its word
// parameter is the operation code, its long parameter the record.
inline constexpr std::uint32_t kCrossThreadCallMessage = 0x401;

enum class CrossThreadOperation : std::uint32_t {
  kCallScript = 1,          // call a page function by name with arguments
  kInvokeCallback = 2,      // invoke a script callback's "call" with arguments
  kSetScriptVariable = 3,   // assign a page global
  kGetScriptVariable = 4,   // read a page global
  kExecScript = 5,          // run script text
  kCreateScriptObject = 6,  // construct a page object and fill it
};

// Fields an operation does not use stay empty. Arguments are held first
// argument first (the host interface's order, not IDispatch's reversed one).
struct CrossThreadCall {
  ScriptObjectRef target;                    // operation 2
  std::u16string_view name;                  // function, global or class; or the script text
  std::span<const Variant> args;             // operations 1 and 2
  Variant* value = nullptr;                  // the value to store (3) or the place for the result
  ScriptObjectRef* object = nullptr;         // operation 6: the created object
  const ScriptObjectFiller* fill = nullptr;  // operation 6
};

}  // namespace Zerapet::UI
