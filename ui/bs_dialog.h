// The native view of a page host (the browser window, or the headless host
// used by vlmctl and tests): how the rest of the program reaches the page.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "common/error_codes.h"
#include "common/variant.h"
#include "platform/message_presenter.h"

namespace Zerapet::UI {

using Platform::WindowHandle;

// Fills an object the page constructed (CreateScriptObject); its answer is
// the answer of the call.
using ScriptObjectFiller = std::function<HResult(const ScriptObjectRef& object)>;

// Operations in slot order. Page operations (4 to 8) may be called from any
// thread: on the host's UI thread they act at once, on any other thread the
// host carries them over to its UI thread and waits for the answer.
class IBSDialog {
 public:
  virtual ~IBSDialog() = default;  // slot 0

  virtual WindowHandle GetWindowHandle() = 0;  // slot 1
  // Width and height of 0 or less: measure from the page.
  virtual HResult ResizeWindow(std::int32_t width, std::int32_t height) = 0;  // slot 2
  // Default command handling; nothing in the program calls it.
  virtual HResult HandleCommand(const Variant& /*command*/, const Variant& /*a1*/,
                                const Variant& /*a2*/, const Variant& /*a3*/, const Variant& /*a4*/,
                                Variant& /*result*/) {
    return hresult::kOk;
  }  // slot 3
  // Calls the page function `name` with `args` (first argument first); the
  // page's answer goes to `result` when it is not null.
  virtual HResult CallScript(std::u16string_view /*name*/, std::span<const Variant> /*args*/,
                             Variant* /*result*/) {
    return hresult::kNotImpl;
  }  // slot 4
  virtual HResult SetScriptVariable(std::u16string_view /*name*/, const Variant& /*value*/) {
    return hresult::kNotImpl;
  }  // slot 5
  virtual HResult GetScriptVariable(std::u16string_view /*name*/, Variant& /*result*/) {
    return hresult::kNotImpl;
  }                                                                                       // slot 6
  virtual HResult ExecScript(std::u16string_view /*text*/) { return hresult::kNotImpl; }  // slot 7
  virtual HResult CreateScriptObject(std::u16string_view /*class_name*/,
                                     ScriptObjectRef& /*object*/,
                                     const ScriptObjectFiller& /*fill*/) {
    return hresult::kNotImpl;
  }  // slot 8
};

}  // namespace Zerapet::UI
