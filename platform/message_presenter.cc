#include "platform/message_presenter.h"

#include <mutex>
#include <string>

#include "common/utf.h"
#include "platform/trace.h"

namespace Zerapet::Platform {
namespace {

constexpr int kAnswerOk = 1;
constexpr int kAnswerNo = 7;

// Without a host there is nobody to ask: the box goes to the trace output,
// a plain box is acknowledged and a question is answered no.
class TracePresenter final : public IMessagePresenter {
 public:
  int Show(const TaskDialogRequest& request) override {
    std::string line = "MessageBox [" + Utf16ToUtf8(request.title) + "] ";
    if (!request.instruction.empty()) line += Utf16ToUtf8(request.instruction) + ": ";
    line += Utf16ToUtf8(request.text);
    for (const auto& [id, label] : request.command_buttons) {
      line += " [" + std::to_string(id) + " " + Utf16ToUtf8(label) + "]";
    }
    line += "\n";
    TraceWrite(line);
    return request.command_buttons.empty() ? kAnswerOk : kAnswerNo;
  }
};

std::mutex& PresenterMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<IMessagePresenter>& InstalledPresenter() {
  static std::shared_ptr<IMessagePresenter> presenter;
  return presenter;
}

}  // namespace

void SetMessagePresenter(std::shared_ptr<IMessagePresenter> presenter) {
  std::lock_guard lock(PresenterMutex());
  InstalledPresenter() = std::move(presenter);
}

// Never null: without an installed presenter, the trace fallback.
std::shared_ptr<IMessagePresenter> GetMessagePresenter() {
  {
    std::lock_guard lock(PresenterMutex());
    if (InstalledPresenter()) return InstalledPresenter();
  }
  static const auto fallback = std::make_shared<TracePresenter>();
  return fallback;
}

}  // namespace Zerapet::Platform
