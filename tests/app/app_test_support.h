// What the application-core tests share: a fresh emulated machine per test,
// a presenter that records every box, a page host that records every page
// call, and the assistant's commands bound as the program binds them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_table.h"
#include "app/commands/assistant_commands.h"
#include "common/utf.h"
#include "platform/current_environment.h"
#include "platform/message_presenter.h"
#include "tests/support/temp_dir.h"
#include "ui/bs_dialog.h"

namespace Zerapet {

// Readable values in test failures.
inline void PrintTo(const Variant& value, std::ostream* out) {
  *out << "VT " << static_cast<int>(value.type());
  switch (value.type()) {
    case VariantType::kI4:
      *out << " " << value.i4();
      break;
    case VariantType::kBStr:
      *out << " \"" << Utf16ToUtf8(value.bstr()) << "\"";
      break;
    case VariantType::kBool:
      *out << (value.boolean() ? " true" : " false");
      break;
    default:
      break;
  }
}

}  // namespace Zerapet

namespace Zerapet::App::Testing {

// The test's own UI: remembers each box and answers with a chosen button.
class RecordingPresenter final : public Platform::IMessagePresenter {
 public:
  explicit RecordingPresenter(int answer = 1) : answer_(answer) {}
  int Show(const Platform::TaskDialogRequest& request) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    return answer_;
  }
  std::vector<Platform::TaskDialogRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  mutable std::mutex mutex_;
  int answer_;
  std::vector<Platform::TaskDialogRequest> requests_;
};

// Installs a presenter for the lifetime of the object.
class ScopedPresenter {
 public:
  explicit ScopedPresenter(std::shared_ptr<Platform::IMessagePresenter> presenter) {
    Platform::SetMessagePresenter(std::move(presenter));
  }
  ~ScopedPresenter() { Platform::SetMessagePresenter(nullptr); }
  ScopedPresenter(const ScopedPresenter&) = delete;
  ScopedPresenter& operator=(const ScopedPresenter&) = delete;
};

// A page host without a page: records the page functions called on it.
class RecordingDialog final : public UI::IBSDialog {
 public:
  struct PageCall {
    std::u16string name;
    std::vector<Variant> args;
  };
  static constexpr UI::WindowHandle kWindow = 0x5A17;

  UI::WindowHandle GetWindowHandle() override { return kWindow; }
  HResult ResizeWindow(std::int32_t, std::int32_t) override { return hresult::kOk; }
  HResult CallScript(std::u16string_view name, std::span<const Variant> args,
                     Variant* result) override {
    calls.push_back({std::u16string(name), std::vector<Variant>(args.begin(), args.end())});
    if (result != nullptr) *result = Variant();
    return hresult::kOk;
  }

  std::vector<PageCall> calls;
};

// A fresh machine in a temporary folder, installed as the current one.
class ScopedEnvironment {
 public:
  ScopedEnvironment() {
    std::string error;
    auto root = Platform::EnvironmentRoot::Create(temp_ / "root", {}, &error);
    EXPECT_NE(root, nullptr) << error;
    previous_ = Platform::SetCurrentEnvironment(std::move(root));
  }
  ~ScopedEnvironment() { Platform::SetCurrentEnvironment(std::move(previous_)); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  Platform::Registry& registry() { return Platform::CurrentEnvironment()->registry(); }

 private:
  Zerapet::Testing::TempDir temp_;
  std::unique_ptr<Platform::EnvironmentRoot> previous_;
};

// Runs commands exactly as the page does, against a fresh machine, with
// every box recorded.
class CommandTest : public ::testing::Test {
 protected:
  explicit CommandTest(AssistantCommandOptions options = {}) {
    BindAssistantCommands(bindings_, options);
  }

  Variant Run(const Variant& command, const Variant& a1 = Variant::Missing(),
              const Variant& a2 = Variant::Missing(), const Variant& a3 = Variant::Missing(),
              const Variant& a4 = Variant::Missing()) {
    return ExecuteCommand(table_, bindings_, &dialog_, command, a1, a2, a3, a4);
  }
  Variant Run(std::u16string name, const Variant& a1 = Variant::Missing(),
              const Variant& a2 = Variant::Missing(), const Variant& a3 = Variant::Missing(),
              const Variant& a4 = Variant::Missing()) {
    return Run(Variant::BStr(std::move(name)), a1, a2, a3, a4);
  }

  std::vector<Platform::TaskDialogRequest> boxes() const { return presenter_->requests(); }

  ScopedEnvironment environment_;
  std::shared_ptr<RecordingPresenter> presenter_ = std::make_shared<RecordingPresenter>();
  ScopedPresenter installed_presenter_{presenter_};
  RecordingDialog dialog_;
  CommandTable table_;
  CommandBindings bindings_;
};

}  // namespace Zerapet::App::Testing
