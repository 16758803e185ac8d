// The application object of VlmAssistant: it owns the command vocabulary
// and the state that commands share, starts the program in a fixed order,
// shows the one browser dialog and runs the main loop until the program
// ends.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "app/command_dispatch.h"
#include "app/command_table.h"
#include "app/page_item_index.h"
#include "ui/bs_dialog_factory.h"
#include "ukey/key_adapters.h"
#include "ukey/key_presence.h"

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
  // The two key adapters and KeyAdaptersByType; shared with the command
  // bindings that use them.
  std::shared_ptr<UKey::KeyAdapters> key_adapters_ = std::make_shared<UKey::KeyAdapters>();
  // The device-change callback's re-checks, on the UI thread, for the page
  // of `key_page_dialog_` (null before the dialog exists and after it went).
  std::unique_ptr<UKey::KeyPresenceWatch> key_presence_watch_;
  UI::IBSDialog* key_page_dialog_ = nullptr;
  PageItemIndex page_items_;
  CommandBindings bindings_;
};

}  // namespace Zerapet::App
