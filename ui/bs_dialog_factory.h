// Creating and destroying browser dialogs, and the list of open ones.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/bs_dialog.h"
#include "ui/external_async_thread.h"

namespace Zerapet::UI {

// The value DialogCreateParams::size must hold.
inline constexpr std::uint32_t kDialogCreateParamsSize = 64;

enum SizingMode : std::int32_t {
  kSizingResizable = 0,  // the user may resize and maximize
  kSizingFitPage = 1,    // the window takes the size of the page's body
  kSizingFixed = 2,
};

// Window notices forwarded to the message callback.
inline constexpr std::uint32_t kNoticeClose = 0x0010;     // WM_CLOSE
inline constexpr std::uint32_t kNoticeCommand = 0x0111;   // WM_COMMAND, 0, command id
inline constexpr std::uint32_t kNoticeCopyData = 0x004A;  // WM_COPYDATA
// The registered message "AssistantNotify".
inline constexpr std::uint32_t kNoticeAssistantNotify = 0x8001;

// A popup menu for the element "ui_menu": command ids and labels; choosing
// one sends the command notice with its id.
struct PopupMenu {
  std::vector<std::pair<std::uint32_t, std::u16string>> items;
};

// Finds a resource by type and name (FindProgramResource's shape).
using ResourceFinder =
    std::function<std::optional<std::string_view>(std::string_view type, std::string_view name)>;

struct DialogCreateParams {
  std::uint32_t size = 0;  // must be kDialogCreateParamsSize
  WindowHandle parent = 0;
  std::optional<std::u16string> title;
  bool framed = false;
  std::int32_t sizing_mode = kSizingResizable;
  std::int32_t width = 0;          // initial width and, when positive, the largest fitting may give
  std::int32_t height = 0;         // the same for the height
  ResourceFinder resource_module;  // set: resources come from here instead of the program
  std::optional<std::string_view> icon;  // PNG or SVG bytes for the window icon
  const PopupMenu* menu = nullptr;
  std::function<const PopupMenu*(IBSDialog& dialog)> menu_callback;
  std::uint32_t page_resource_id = 0;  // HTML resource by number when not 0
  std::u16string page_resource_name;   // HTML resource by name when the id is 0
  std::u16string page_address;         // address when neither resource is given
  CommandCallback command_callback;
  std::function<void(IBSDialog& dialog, std::uint32_t message, std::uintptr_t word,
                     std::intptr_t value)>
      message_callback;
};

// Creates the dialog on the calling (UI) thread and shows its page; null when
// `params` is missing or its size is not kDialogCreateParamsSize, or the
// window cannot be made (no display).
IBSDialog* CreateBSDialog(const DialogCreateParams* params);
// Destroys the window and the object; anything not made by CreateBSDialog is
// ignored.
void DestroyBSDialog(IBSDialog* dialog);
// The dialogs open now, in creation order (UI thread only). When the last
// one leaves, a quit request (exit code 0) is posted to the UI thread's loop.
const std::vector<IBSDialog*>& OpenDialogList();

}  // namespace Zerapet::UI
