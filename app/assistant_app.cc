#include "app/assistant_app.h"

#include <ostream>

#include "app/app_commands.h"
#include "app/commands/assistant_commands.h"
#include "app/commands/key_commands.h"
#include "app/settings_store.h"
#include "app/string_table.h"
#include "platform/message_dialog/graphical_display.h"
#include "platform/message_dialog/gtk_message_presenter.h"
#include "platform/message_loop.h"
#include "platform/message_presenter.h"
#include "platform/self_process.h"
#include "platform/trace.h"
#include "probes/os_version.h"
#include "ui/async_call_queue.h"
#include "ui/program_resources.h"
#include "ui/script_host_base.h"
#include "ui/window/cbs_dialog.h"
#include "ukey/device_change_watcher.h"

namespace Zerapet::App {
namespace {

constexpr std::u16string_view kResUrlValue = u"ResUrl";
constexpr std::uint32_t kPageResourceId = 129;

// The settings key is named after the executable without its extension.
std::u16string ApplicationName() {
  const auto executable = Platform::OwnExecutablePath();
  if (!executable || executable->stem().empty()) return std::u16string(kDefaultApplicationName);
  return executable->stem().u16string();
}

bool IsLegacyWindows() {
  System::WindowsVersionInfo info;
  return System::ReadWindowsVersionInfo(info) && info.major <= kLegacyWindowsMajor;
}

// Minimizes the dialog's window on the dialog's UI thread, whichever thread
// runs the command.
void MinimizeDialogWindow(UI::IBSDialog& dialog) {
  const UI::WindowHandle window = dialog.GetWindowHandle();
  const auto minimize = [window] { UI::SetDialogWindowState(window, UI::WindowState::kMinimized); };
  if (auto* host = dynamic_cast<UI::ScriptHostBase*>(&dialog)) {
    host->ui_loop().Send(minimize);
  } else {
    minimize();
  }
}

// Destroys the dialog when the main loop is left, however it is left.
struct DialogDestroy {
  void operator()(UI::IBSDialog* dialog) const { UI::DestroyBSDialog(dialog); }
};

}  // namespace

CAssistantApp::CAssistantApp() : application_name_(ApplicationName()) {
  BindAssistantCommands(bindings_, {.application_name = application_name_,
                                    .page_items = &page_items_,
                                    .quit_application = QuitApplication,
                                    .key_adapters = key_adapters_,
                                    .restart_application = RestartApplication,
                                    .minimize_window = MinimizeDialogWindow});
}

Variant CAssistantApp::Dispatch(UI::IBSDialog* dialog, const Variant& command, const Variant& a1,
                                const Variant& a2, const Variant& a3, const Variant& a4) const {
  return ExecuteCommand(command_table_, bindings_, dialog, command, a1, a2, a3, a4);
}

UI::DialogCreateParams CAssistantApp::MakeDialogParams() const {
  UI::DialogCreateParams params;
  params.size = UI::kDialogCreateParamsSize;
  params.title = LoadString(string_id::kProductTitle);
  params.framed = false;
  params.sizing_mode = UI::kSizingFitPage;
  if (IsLegacyWindows()) {
    params.sizing_mode = UI::kSizingFixed;
    params.width = kLegacyWindowWidth;
    params.height = kLegacyWindowHeight;
  }
  params.icon = UI::FindProgramResource(UI::kIconResourceType, UI::kIconResourceName);
  const std::u16string replacement_page =
      SettingsStore(application_name_).ReadString(kSettingsSection, kResUrlValue, u"");
  if (replacement_page.empty()) {
    params.page_resource_id = kPageResourceId;
  } else {
    params.page_address = replacement_page;
  }
  params.command_callback = [this](UI::IBSDialog* dialog, const Variant& command, const Variant& a1,
                                   const Variant& a2, const Variant& a3, const Variant& a4) {
    return Dispatch(dialog, command, a1, a2, a3, a4);
  };
  return params;
}

// The instance initialisation, with each Windows step translated.
int CAssistantApp::Run(std::ostream& err) {
  // Steps 1 and 2: common controls, the framework's own initialisation, the
  // restart manager and ActiveX hosting have no counterpart here.

  // Step 3: the settings live under the key "Software\Zerapet\<application
  // name>" of HKEY_CURRENT_USER (SettingsStore); nothing to register.

  // Step 4: "AppPath", then the single-instance lock. A second instance
  // ends silently, before any display is touched; a lock that cannot be
  // taken at all is said.
  SetAppPathVariable();
  std::string lock_error;
  switch (AcquireSingleInstance(&lock_error)) {
    case InstanceCheck::kFirst:
      break;
    case InstanceCheck::kRunning:
      return kExitNormal;
    case InstanceCheck::kFailed:
      err << "VlmAssistant cannot take its single-instance lock: " << lock_error << "\n";
      return kExitNoInstanceLock;
  }

  // Step 5: OpenSSL 3 makes its digests available without registration.

  // Step 6 (COM on the UI thread there): the toolkit on the UI thread. A
  // missing display ends the program with a reason.
  if (!Platform::OpenGraphicalDisplay()) {
    err << Platform::kNoDisplayMessage << "\n";
    ReleaseSingleInstance();
    return kExitNoDisplay;
  }
  Platform::MessageLoop& loop = Platform::MessageLoop::Current();
  SetApplicationLoop(&loop);
  Platform::SetMessagePresenter(Platform::MakeGtkMessagePresenter());

  // Step 7: the first key adapter remembers the maker's SDK when it loads.
  key_adapters_->BindLibraries();

  // Step 8: device changes run the key-presence re-check 500 ms later on
  // this thread. Without udev's events the program runs on; keys are then
  // found by "get_config" and the page's own questions.
  // Before the dialog exists nothing is re-checked, so that a key plugged
  // meanwhile is still news to the re-check at the end of "get_config".
  key_presence_watch_ = std::make_unique<UKey::KeyPresenceWatch>([this] {
    if (key_page_dialog_ == nullptr) return UKey::RecheckOutcome::kWholeMap;
    DialogKeyPage page(key_page_dialog_);
    return UKey::RecheckKeyPresence(*key_adapters_, &page);
  });
  if (!UKey::AddDeviceChangeCallback(
          [watch = key_presence_watch_.get()](const Platform::UsbDeviceEvent& /*event*/) {
            watch->OnDeviceChange();
          })) {
    Platform::TraceWrite("USB device events cannot be received; key changes go unnoticed\r\n");
  }

  // Steps 9 and 10: the dialog, shown by CreateBSDialog, then the loop.
  // However the loop is left (the window closed, the quit picture,
  // "shut_down"), commands still waiting in the queue are dropped; the
  // dialog goes once the running one has finished.
  int exit_code = kExitNormal;
  {
    const UI::DialogCreateParams params = MakeDialogParams();
    const std::unique_ptr<UI::IBSDialog, DialogDestroy> dialog(UI::CreateBSDialog(&params));
    key_page_dialog_ = dialog.get();
    if (dialog) exit_code = RunApplicationLoop(loop);
    key_page_dialog_ = nullptr;
    UI::AsyncCallQueue::Instance().DropWaiting();
  }

  // Step 11: release; the single-instance lock last, as the process ends.
  // Step 12: the process ends with the loop's code.
  Platform::SetMessagePresenter(nullptr);
  SetApplicationLoop(nullptr);
  ReleaseSingleInstance();
  return exit_code;
}

}  // namespace Zerapet::App
