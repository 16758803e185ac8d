// vlm_bridge_roundtrip_host: one browser dialog whose page times "callc" and "asyncallc"
// round trips through the real engine, in batches (performance.now() counts whole
// milliseconds), and hands the batch times back with callc("bench_report", json). The host
// prints that JSON on standard output and ends. The commands answer at once, so what is
// measured is the bridge: "is_config_loaded" answers true, "bench_report" prints.
//
//   vlm_bridge_roundtrip_host [CALLS_PER_BATCH [BATCHES]]
#include <cstdio>
#include <string>
#include <string_view>

#include "bench/window/bridge_batches_page.h"
#include "platform/message_loop.h"
#include "ui/bs_dialog_factory.h"

int main(int argc, char** argv) {
  using namespace Zerapet;
  const std::string page = Bench::BatchesPage("", Bench::NumberArgument(argc, argv, 1, 1000),
                                              Bench::NumberArgument(argc, argv, 2, 5));

  UI::DialogCreateParams params;
  params.size = UI::kDialogCreateParamsSize;
  params.title = u"bridge round trips";
  params.sizing_mode = UI::kSizingFixed;
  params.width = 400;
  params.height = 300;
  params.resource_module = [&page](std::string_view type,
                                   std::string_view name) -> std::optional<std::string_view> {
    if (type == "HTML" && name == "129") return page;
    return std::nullopt;
  };
  params.page_resource_id = 129;
  int exit_code = 1;
  params.command_callback = [&exit_code](UI::IBSDialog*, const Variant& command, const Variant& a1,
                                         const Variant&, const Variant&, const Variant&) {
    const std::string name = command.BStrUtf8();
    if (name == "is_config_loaded") return Variant::Bool(true);
    if (name == "bench_report") {
      std::printf("%s\n", a1.BStrUtf8().c_str());
      std::fflush(stdout);
      exit_code = 0;
      Platform::MessageLoop::Current().PostQuit(0);
    }
    return Variant();
  };
  UI::IBSDialog* dialog = UI::CreateBSDialog(&params);
  if (dialog == nullptr) {
    std::fprintf(stderr, "vlm_bridge_roundtrip_host: cannot make the window\n");
    return 1;
  }
  Platform::MessageLoop::Current().Run();
  UI::DestroyBSDialog(dialog);
  return exit_code;
}
