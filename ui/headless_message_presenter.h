// Message boxes without a window: each box is written to a stream, and
// questions are answered from a setting.
#pragma once

#include <mutex>
#include <ostream>

#include "platform/message_presenter.h"

namespace Zerapet::UI {

enum class QuestionAnswer { kYes, kNo };

class HeadlessMessagePresenter final : public Platform::IMessagePresenter {
 public:
  // Button ids of the yes/no question's command buttons (IDYES, IDNO) and
  // of a plain box's OK (IDOK).
  static constexpr int kYes = 6;
  static constexpr int kNo = 7;
  static constexpr int kOk = 1;

  HeadlessMessagePresenter(std::ostream& out, QuestionAnswer answer) : out_(out), answer_(answer) {}

  // Writes title, instruction, text, icon and buttons; a box with command
  // buttons answers 6 or 7 from the setting, a plain box 1.
  int Show(const Platform::TaskDialogRequest& request) override;

 private:
  std::mutex mutex_;
  std::ostream& out_;
  QuestionAnswer answer_;
};

}  // namespace Zerapet::UI
