// The command "call_js": calls a page function named by the page.
#pragma once

#include "common/variant.h"
#include "ui/bs_dialog.h"

namespace Zerapet::UI {

// a1 must be a string (else nothing happens): the page function of that name
// is called on `dialog` with a2, a3 and a4 as its three arguments, no result
// wanted; the page function's answer is dropped.
void RunCallJsCommand(IBSDialog* dialog, const Variant& a1, const Variant& a2, const Variant& a3,
                      const Variant& a4);

}  // namespace Zerapet::UI
