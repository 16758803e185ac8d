// Where message boxes and yes/no questions are shown: the window installs a
// presenter that draws task dialogs; the headless host installs one that
// writes to standard error and answers questions from its setting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Zerapet::Platform {

// An opaque window identity (owner of message boxes, target of "minimize").
using WindowHandle = std::uintptr_t;

enum class MessageIcon { kNone, kInformation, kWarning, kQuestion, kShield, kError };

struct TaskDialogRequest {
  std::u16string text;         // content
  std::u16string instruction;  // main instruction (a plain box drops it)
  std::u16string title;        // window title
  MessageIcon icon = MessageIcon::kNone;
  // Command buttons (id, label); empty for a box with one OK button.
  std::vector<std::pair<int, std::u16string>> command_buttons;
  WindowHandle owner = 0;  // 0: the application's main window
};

class IMessagePresenter {
 public:
  virtual ~IMessagePresenter() = default;
  // Shows the box and waits for the answer: the id of the command button
  // chosen, or 1 (OK) for a box without command buttons. May be called from
  // any thread; the presenter carries the box to its UI thread.
  virtual int Show(const TaskDialogRequest& request) = 0;
};

// The process's presenter (none until a host installs one; without one,
// boxes are written to the trace output and answer OK / no).
void SetMessagePresenter(std::shared_ptr<IMessagePresenter> presenter);
std::shared_ptr<IMessagePresenter> GetMessagePresenter();

}  // namespace Zerapet::Platform
