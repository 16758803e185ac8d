#include "ui/headless_message_presenter.h"

#include <string_view>

#include "common/utf.h"

namespace Zerapet::UI {
namespace {

std::string_view IconName(Platform::MessageIcon icon) {
  switch (icon) {
    case Platform::MessageIcon::kNone:
      return "none";
    case Platform::MessageIcon::kInformation:
      return "information";
    case Platform::MessageIcon::kWarning:
      return "warning";
    case Platform::MessageIcon::kQuestion:
      return "question";
    case Platform::MessageIcon::kShield:
      return "shield";
    case Platform::MessageIcon::kError:
      return "error";
  }
  return "none";
}

}  // namespace

int HeadlessMessagePresenter::Show(const Platform::TaskDialogRequest& request) {
  const int answer = request.command_buttons.empty()   ? kOk
                     : answer_ == QuestionAnswer::kYes ? kYes
                                                       : kNo;
  std::lock_guard lock(mutex_);
  out_ << "[message box]\n"
       << "  title: " << Utf16ToUtf8(request.title) << '\n'
       << "  instruction: " << Utf16ToUtf8(request.instruction) << '\n'
       << "  text: " << Utf16ToUtf8(request.text) << '\n'
       << "  icon: " << IconName(request.icon) << '\n';
  if (request.command_buttons.empty()) {
    out_ << "  button 1: OK\n";
  } else {
    for (const auto& [id, label] : request.command_buttons) {
      out_ << "  button " << id << ": " << Utf16ToUtf8(label) << '\n';
    }
  }
  out_ << "  answer: " << answer << '\n';
  out_.flush();
  return answer;
}

}  // namespace Zerapet::UI
