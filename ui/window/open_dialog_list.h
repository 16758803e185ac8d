// The list behind OpenDialogList, for the dialogs themselves.
#pragma once

#include "ui/bs_dialog.h"

namespace Zerapet::UI {

void JoinOpenDialogList(IBSDialog* dialog);
// Removes the dialog (nothing when it is not listed); when the list becomes
// empty, posts the quit request (exit code 0) to the calling thread's loop.
void LeaveOpenDialogList(IBSDialog* dialog);

}  // namespace Zerapet::UI
