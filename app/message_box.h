// The program's message boxes and yes/no questions. Every text is either a
// string or the id of a string-table text; all of them are shown as task
// dialogs through the process's message presenter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ui/bs_dialog.h"

namespace Zerapet::App {

// A text given directly, or by its string-table id (ids go up to 65535).
class TextOrId {
 public:
  TextOrId() = default;
  // Implicit, so that callers pass texts as they are.
  TextOrId(std::u16string text) : value_(std::move(text)) {}
  TextOrId(std::u16string_view text) : value_(std::u16string(text)) {}
  TextOrId(const char16_t* text) : value_(std::u16string(text)) {}
  static TextOrId Id(std::uint16_t id) {
    TextOrId text;
    text.value_ = id;
    return text;
  }

  // The text itself, or the string-table text of the id (empty when the
  // table has none).
  std::u16string Resolve() const;

 private:
  std::variant<std::u16string, std::uint16_t> value_;
};

// Box kinds, as callers number them: they choose the icon.
namespace message_kind {
inline constexpr int kNone = 0;
inline constexpr int kInformation = 1;
inline constexpr int kWarning = 2;
inline constexpr int kQuestion = 3;  // a plain box's icon; a task dialog shows none
inline constexpr int kShield = 4;
inline constexpr int kError = 5;
}  // namespace message_kind

// Answers of the boxes.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// Shows `text` under `instruction` in a box titled `title`, with the icon of
// `kind` (1 information, 2 warning, 4 shield, 5 error, anything else none).
// A null owner means the application's main window. Answers the box's
// answer (1 for OK).
int ShowMessage(const TextOrId& text, const TextOrId& instruction, const TextOrId& title, int kind,
                UI::WindowHandle owner);

// Asks a question with two command buttons, `yes_text` (answer 6) and
// `no_text` (answer 7). Answers 6 or 7.
int AskYesNo(const TextOrId& text, const TextOrId& instruction, const TextOrId& title,
             const TextOrId& yes_text, const TextOrId& no_text, UI::WindowHandle owner);

}  // namespace Zerapet::App
