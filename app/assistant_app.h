// The application object of VlmAssistant: it owns the command vocabulary
// and the state that commands share, starts the program in a fixed order,
// shows the one browser dialog and runs the main loop until the program
// ends.
#pragma once

#include <iosfwd>
#include <string>

#include "app/command_dispatch.h"
#include "app/command_table.h"
#include "app/page_item_index.h"
#include "ui/bs_dialog_factory.h"

namespace Zerapet::App {

// The window's size on Windows 2000, XP and Server 2003 (major version 5 or
// less), where the dialog keeps a fixed size.
inline constexpr std::int32_t kLegacyWindowWidth = 553;
inline constexpr std::int32_t kLegacyWindowHeight = 375;
inline constexpr std::uint32_t kLegacyWindowsMajor = 5;

// Exit codes of the program.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitNoDisplay = 1;
inline constexpr int kExitNoInstanceLock = 2;

class CAssistantApp {
 public:
  // Builds the command table and binds every command.
  CAssistantApp();
  CAssistantApp(const CAssistantApp&) = delete;
  CAssistantApp& operator=(const CAssistantApp&) = delete;

  // The instance initialisation, the main loop and the release, on the
  // process's main thread. Answers the exit code; a second instance answers
  // kExitNormal at once, touching no display. Reasons for ending early go
  // to `err`.
  int Run(std::ostream& err);

  // The dialog's creation record (step 9), from the settings and the
  // machine's Windows version.
  UI::DialogCreateParams MakeDialogParams() const;

  const CommandTable& command_table() const { return command_table_; }
  const CommandBindings& bindings() const { return bindings_; }
  PageItemIndex& page_items() { return page_items_; }

 private:
  Variant Dispatch(UI::IBSDialog* dialog, const Variant& command, const Variant& a1,
                   const Variant& a2, const Variant& a3, const Variant& a4) const;

  std::u16string application_name_;
  CommandTable command_table_;
  // KeyAdaptersByType and the two key adapters (WDCKey) stand here; they
  // are added by the USB-key work.
  PageItemIndex page_items_;
  CommandBindings bindings_;
};

}  // namespace Zerapet::App
