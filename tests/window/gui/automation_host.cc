// A small program showing one dialog with a test page, for the WebDriver
// test: "--automation" lets a WebDriver session drive it. The command "echo"
// answers its first argument. Ends when the window closes.
#include <cstring>
#include <string_view>

#include "platform/message_loop.h"
#include "ui/bs_dialog_factory.h"
#include "ui/window/cbs_dialog.h"

namespace {

constexpr std::string_view kPage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>automation-host</title></head>
<body><p id="hello">hello</p></body></html>)HTML";

std::optional<std::string_view> Resources(std::string_view type, std::string_view name) {
  if (type == "HTML" && name == "129") return kPage;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace Zerapet;
  bool automation = false;
  for (int i = 1; i < argc; ++i)
    automation = automation || std::strcmp(argv[i], "--automation") == 0;
  UI::EnableWebAutomation(automation);

  UI::DialogCreateParams params;
  params.size = UI::kDialogCreateParamsSize;
  params.title = u"automation-host";
  params.sizing_mode = UI::kSizingFixed;
  params.width = 400;
  params.height = 300;
  params.resource_module = &Resources;
  params.page_resource_id = 129;
  params.command_callback = [](UI::IBSDialog*, const Variant& command, const Variant& a1,
                               const Variant&, const Variant&, const Variant&) {
    return command.BStrUtf8() == "echo" ? a1 : Variant();
  };
  UI::IBSDialog* dialog = UI::CreateBSDialog(&params);
  if (dialog == nullptr) return 1;
  const int code = Platform::MessageLoop::Current().Run();
  UI::DestroyBSDialog(dialog);
  return code;
}
