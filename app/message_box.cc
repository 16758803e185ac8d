#include "app/message_box.h"

#include <memory>

#include "app/string_table.h"
#include "platform/message_presenter.h"

namespace Zerapet::App {
namespace {

// The task dialog's icons: question has none of its own there.
Platform::MessageIcon TaskDialogIcon(int kind) {
  switch (kind) {
    case message_kind::kInformation:
      return Platform::MessageIcon::kInformation;
    case message_kind::kWarning:
      return Platform::MessageIcon::kWarning;
    case message_kind::kShield:
      return Platform::MessageIcon::kShield;
    case message_kind::kError:
      return Platform::MessageIcon::kError;
    default:
      return Platform::MessageIcon::kNone;
  }
}

Platform::TaskDialogRequest MakeRequest(const TextOrId& text, const TextOrId& instruction,
                                        const TextOrId& title, Platform::MessageIcon icon,
                                        UI::WindowHandle owner) {
  Platform::TaskDialogRequest request;
  request.text = text.Resolve();
  request.instruction = instruction.Resolve();
  request.title = title.Resolve();
  request.icon = icon;
  request.owner = owner;
  return request;
}

}  // namespace

std::u16string TextOrId::Resolve() const {
  if (const auto* text = std::get_if<std::u16string>(&value_)) return *text;
  return LoadString(std::get<std::uint16_t>(value_)).value_or(std::u16string());
}

int ShowMessage(const TextOrId& text, const TextOrId& instruction, const TextOrId& title, int kind,
                UI::WindowHandle owner) {
  const Platform::TaskDialogRequest request =
      MakeRequest(text, instruction, title, TaskDialogIcon(kind), owner);
  return Platform::GetMessagePresenter()->Show(request);
}

int AskYesNo(const TextOrId& text, const TextOrId& instruction, const TextOrId& title,
             const TextOrId& yes_text, const TextOrId& no_text, UI::WindowHandle owner) {
  Platform::TaskDialogRequest request =
      MakeRequest(text, instruction, title, Platform::MessageIcon::kNone, owner);
  request.command_buttons = {{kAnswerYes, yes_text.Resolve()}, {kAnswerNo, no_text.Resolve()}};
  // The dialog cannot be cancelled, so any answer but yes is no.
  return Platform::GetMessagePresenter()->Show(request) == kAnswerYes ? kAnswerYes : kAnswerNo;
}

}  // namespace Zerapet::App
