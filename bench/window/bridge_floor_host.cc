// vlm_bridge_floor_host: the floors of the bridge's round trips, measured in the same
// engine with nothing of the assistant in between. A bare WebKitGTK window loads the same
// batches page as vlm_bridge_roundtrip_host from the custom scheme "floor:", with an
// `external` of a few lines:
// - callc: a synchronous XMLHttpRequest POST of the call as JSON to "floor:///call", answered
//   at once by the scheme handler with a fixed JSON answer;
// - asyncallc: a script message carrying the call as JSON, answered by the message handler
//   with webkit_web_view_evaluate_javascript calling the page's answer function. With
//   "ordered", the calls are answered one at a time, each once the page has returned from the
//   previous answer, as the assistant's queue must keep them; without it, each at once.
// The page's "bench_report" call prints the batch times as JSON on standard output.
//
//   vlm_bridge_floor_host [CALLS_PER_BATCH [BATCHES [ordered]]]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bench/window/bridge_batches_page.h"

namespace {

// The same message shapes as the real bridge, without its value codec.
constexpr std::string_view kFloorExternal = R"JS(
var external = (function () {
  var pending = {}, nextId = 1;
  window.__floorAnswer = function (id, value) {
    var callback = pending[id];
    delete pending[id];
    callback(value);
  };
  return {
    callc: function () {
      var args = Array.prototype.slice.call(arguments);
      var request = new XMLHttpRequest();
      request.open('POST', 'floor:///call', false);
      request.send(JSON.stringify({m: 'callc', a: args}));
      return JSON.parse(request.responseText).r;
    },
    asyncallc: function (callback) {
      var id = nextId++;
      pending[id] = callback;
      var args = Array.prototype.slice.call(arguments, 1);
      window.webkit.messageHandlers.floor.postMessage(JSON.stringify({m: 'asyncallc', i: id,
                                                                      a: args}));
    }
  };
})();
)JS";

constexpr std::string_view kAnswer = R"({"r":true})";

struct Floor {
  std::string page;
  WebKitWebView* view = nullptr;
  int exit_code = 1;
  bool ordered = false;
  std::deque<long> waiting{};  // ordered: the calls not yet answered, in order
  bool answering = false;      // ordered: an answer is running in the page
};

void FinishWith(WebKitURISchemeRequest* request, std::string_view body, const char* mime_type) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), mime_type);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The call's body as text (empty when it has none).
std::string RequestBody(WebKitURISchemeRequest* request) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) return {};
  std::string text;
  char buffer[4096];
  gssize read = 0;
  while ((read = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr)) > 0) {
    text.append(buffer, static_cast<std::size_t>(read));
  }
  g_object_unref(body);
  return text;
}

void ServeFloor(WebKitURISchemeRequest* request, gpointer data) {
  auto* floor = static_cast<Floor*>(data);
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path == "/index.html") {
    FinishWith(request, floor->page, "text/html");
    return;
  }
  const std::string body = RequestBody(request);
  // The report is the batches page's last call: callc("bench_report", json).
  if (body.find("bench_report") != std::string::npos) {
    const nlohmann::json call = nlohmann::json::parse(body, nullptr, false);
    const nlohmann::json& args = call.is_object() ? call["a"] : call;
    if (args.is_array() && args.size() == 2 && args[1].is_string()) {
      std::printf("%s\n", args[1].get<std::string>().c_str());
      std::fflush(stdout);
      floor->exit_code = 0;
    }
    gtk_main_quit();
  }
  FinishWith(request, kAnswer, "application/json");
}

void Answer(Floor* floor, long id, GAsyncReadyCallback answered) {
  const std::string script = "__floorAnswer(" + std::to_string(id) + ", true)";
  webkit_web_view_evaluate_javascript(floor->view, script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      answered, answered != nullptr ? floor : nullptr);
}

void AnswerNext(Floor* floor);

void OnAnswered(GObject*, GAsyncResult* result, gpointer data) {
  auto* floor = static_cast<Floor*>(data);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(floor->view, result, nullptr);
  if (value != nullptr) g_object_unref(value);
  floor->answering = false;
  AnswerNext(floor);
}

void AnswerNext(Floor* floor) {
  if (floor->answering || floor->waiting.empty()) return;
  floor->answering = true;
  const long id = floor->waiting.front();
  floor->waiting.pop_front();
  Answer(floor, id, &OnAnswered);
}

void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* floor = static_cast<Floor*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (value == nullptr || !jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  // {"m":"asyncallc","i":ID,...}: the id follows the first "i":.
  const std::string_view message(text);
  const auto at = message.find(R"("i":)");
  const long id = at == std::string_view::npos ? 0 : std::strtol(text + at + 4, nullptr, 10);
  g_free(text);
  if (!floor->ordered) {
    Answer(floor, id, nullptr);
    return;
  }
  floor->waiting.push_back(id);
  AnswerNext(floor);
}

}  // namespace

int main(int argc, char** argv) {
  Floor floor;
  floor.page = Zerapet::Bench::BatchesPage(kFloorExternal,
                                           Zerapet::Bench::NumberArgument(argc, argv, 1, 1000),
                                           Zerapet::Bench::NumberArgument(argc, argv, 2, 5));
  floor.ordered = argc > 3 && std::string_view(argv[3]) == "ordered";
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "vlm_bridge_floor_host: cannot open the display\n");
    return 1;
  }
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "floor", ServeFloor, &floor, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::floor", G_CALLBACK(OnScriptMessage), &floor);
  webkit_user_content_manager_register_script_message_handler(content, "floor");

  floor.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(floor.view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(floor.view, "floor:///index.html");
  gtk_main();
  gtk_widget_destroy(window);
  g_object_unref(content);
  g_object_unref(context);
  return floor.exit_code;
}
