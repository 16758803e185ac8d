// VlmAssistant: the online-banking environment assistant's window.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/assistant_app.h"
#include "app/http_proxy_setup.h"
#include "app/program/program_options.h"
#include "app/program/ready_report.h"
#include "platform/current_environment.h"
#include "platform/process_arguments.h"
#include "platform/self_process.h"
#include "probes/protection_modules.h"
#include "ui/window/cbs_dialog.h"
#include "ui/window/page_ready_watch.h"

namespace {

constexpr int kUsageError = 2;

// Installs the root named with --root, made from the default profile when
// the folder holds none. Without --root the current root ($VLM_ROOT or the
// default folder) is opened on first use. The chosen root is also put in
// $VLM_ROOT, so that a restart (which passes no arguments) finds it again.
bool InstallEnvironment(const Zerapet::Program::ProgramOptions& options) {
  using Zerapet::Platform::EnvironmentRoot;
  if (!options.root) return true;
  std::string error;
  auto root = EnvironmentRoot::OpenOrCreate(*options.root, {}, &error);
  if (!root) {
    std::cerr << "VlmAssistant: " << error << "\n";
    return false;
  }
  Zerapet::Platform::SetProcessVariable("VLM_ROOT",
                                        std::filesystem::absolute(*options.root).string());
  Zerapet::Platform::SetCurrentEnvironment(std::move(root));
  return true;
}

// With --report-ready or --report-shown, the window watches for that moment
// and the report is written then: the first full check has ended (its status
// reads "检测完成"), or the page has loaded with its check list.
void WatchForReadyReport(const Zerapet::Program::ProgramOptions& options) {
  const auto watch = [](std::string element_id, std::string text, std::string where) {
    Zerapet::UI::SetPageReadyWatch(
        {std::move(element_id), std::move(text), [where = std::move(where)] {
           if (!Zerapet::Program::WriteReadyReport(where)) {
             std::cerr << "VlmAssistant: cannot write the ready report to " << where << "\n";
           }
         }});
  };
  if (options.report_ready) {
    watch("status_check", "检测完成", *options.report_ready);
  } else if (options.report_shown) {
    watch("", "", *options.report_shown);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv, argv + argc);
  std::string error;
  const auto options = Zerapet::Program::ParseProgramOptions(words, error);
  if (!options) {
    std::cerr << "VlmAssistant: " << error
              << "\nusage: VlmAssistant [--automation] [--root DIR] [--report-ready WHERE] "
                 "[--report-shown WHERE] [ARGUMENT]\n";
    return kUsageError;
  }
  if (!InstallEnvironment(*options)) return EXIT_FAILURE;
  Zerapet::Platform::SetProcessArguments(options->process_arguments);
  Zerapet::UI::EnableWebAutomation(options->automation);
  WatchForReadyReport(*options);

  // Static set-up: the HTTP agent, with Internet Explorer's proxy settings;
  // the asynchronous call queue is made on first use; the protection modules
  // are loaded now (from the chosen root's common program files folder) and
  // released at exit. The application object comes last.
  Zerapet::App::UseInternetExplorerProxy();
  Zerapet::System::LoadProtectionModules();
  Zerapet::App::CAssistantApp app;
  return app.Run(std::cerr);
}
