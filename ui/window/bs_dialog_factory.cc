/*
 * Creates and destroys dialogs and keeps the process's one list of open ones. A dialog joins after
 * its window was made and leaves when that window goes; taking out the last one ends the message
 * loop.
 */
#include "ui/bs_dialog_factory.h"

#include <algorithm>
#include <memory>

#include "platform/message_loop.h"
#include "ui/window/cbs_dialog.h"
#include "ui/window/open_dialog_list.h"

namespace Zerapet::UI {
namespace {

std::vector<IBSDialog*>& OpenDialogs() {
  static std::vector<IBSDialog*> dialogs;
  return dialogs;
}

}  // namespace

void JoinOpenDialogList(IBSDialog* dialog) { OpenDialogs().push_back(dialog); }

void LeaveOpenDialogList(IBSDialog* dialog) {
  auto& dialogs = OpenDialogs();
  const auto found = std::find(dialogs.begin(), dialogs.end(), dialog);
  if (found == dialogs.end()) return;
  dialogs.erase(found);
  if (dialogs.empty()) Platform::MessageLoop::Current().PostQuit(0);
}

IBSDialog* CreateBSDialog(const DialogCreateParams* params) {
  if (params == nullptr || params->size != kDialogCreateParamsSize) return nullptr;
  auto dialog = std::make_unique<CBSDialog>(*params);
  if (!dialog->IsCreated()) return nullptr;
  // A dialog that failed to get a window never joins, so its end posts no quit.
  JoinOpenDialogList(dialog.get());
  return dialog.release();
}

void DestroyBSDialog(IBSDialog* dialog) {
  auto* browser = dynamic_cast<CBSDialog*>(dialog);
  if (browser == nullptr) return;
  browser->DestroyWindow();  // leaves the list
  // Finds nothing if the window's end already took the dialog out.
  LeaveOpenDialogList(browser);
  delete browser;
}

const std::vector<IBSDialog*>& OpenDialogList() { return OpenDialogs(); }

}  // namespace Zerapet::UI
