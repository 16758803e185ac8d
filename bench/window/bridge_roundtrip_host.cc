// vlm_bridge_roundtrip_host: one browser dialog whose page times "callc" and "asyncallc"
// round trips through the real engine, in batches (performance.now() counts whole
// milliseconds), and hands the batch times back with callc("bench_report", json). The host
// prints that JSON on standard output and ends. The commands answer at once, so what is
// measured is the bridge: "is_config_loaded" answers true, "bench_report" prints.
//
//   vlm_bridge_roundtrip_host [CALLS_PER_BATCH [BATCHES]]
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/message_loop.h"
#include "ui/bs_dialog_factory.h"

namespace {

// Three kinds of batch, each run `batches` times after one warm-up batch:
// - callc: `calls` synchronous calls in a loop;
// - asyncallc_chained: `calls` asynchronous calls, each started by the previous answer;
// - asyncallc_in_flight: `calls` asynchronous calls started at once, timed to the last answer.
constexpr std::string_view kPageHead = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>bridge round trips</title></head>
<body><p id="state">running</p>
<script>
'use strict';
)HTML";

constexpr std::string_view kPageScript = R"JS(
var results = {calls: CALLS, callc: [], asyncallc_chained: [], asyncallc_in_flight: []};

function syncBatch() {
  var start = performance.now();
  for (var i = 0; i < CALLS; i++) external.callc('is_config_loaded');
  return performance.now() - start;
}

function chainedBatch(done) {
  var left = CALLS, start = performance.now();
  function next() {
    if (left-- === 0) { done(performance.now() - start); return; }
    external.asyncallc(next, 'is_config_loaded');
  }
  next();
}

function inFlightBatch(done) {
  var left = CALLS, start = performance.now();
  function answered() { if (--left === 0) done(performance.now() - start); }
  for (var i = 0; i < CALLS; i++) external.asyncallc(answered, 'is_config_loaded');
}

function repeat(batch, list, then) {
  var run = -1;  // the first run warms up and is not kept
  function one() {
    batch(function (ms) {
      if (run >= 0) list.push(ms);
      if (++run < BATCHES) one(); else then();
    });
  }
  one();
}

window.addEventListener('load', function () {
  syncBatch();
  for (var b = 0; b < BATCHES; b++) results.callc.push(syncBatch());
  repeat(chainedBatch, results.asyncallc_chained, function () {
    repeat(inFlightBatch, results.asyncallc_in_flight, function () {
      document.getElementById('state').textContent = 'done';
      external.callc('bench_report', JSON.stringify(results));
    });
  });
});
</script></body></html>
)JS";

std::string ReplaceAll(std::string text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

int NumberArgument(int argc, char** argv, int index, int fallback) {
  if (index >= argc) return fallback;
  const std::string_view text = argv[index];
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace Zerapet;
  const int calls = NumberArgument(argc, argv, 1, 1000);
  const int batches = NumberArgument(argc, argv, 2, 5);
  const std::string page =
      std::string(kPageHead) +
      ReplaceAll(ReplaceAll(std::string(kPageScript), "CALLS", std::to_string(calls)), "BATCHES",
                 std::to_string(batches));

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
