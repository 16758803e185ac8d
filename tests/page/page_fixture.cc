#include "tests/page/page_fixture.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "ui/program_resources.h"

namespace Zerapet::Tests {
namespace {

// Limits the page load and also the first wait for the answer to a single script.
constexpr int kLoadTimeoutMs = 20000;
constexpr int kPollIntervalMs = 10;

// window.external as the page sees it in the program: callc answers at once,
// asyncallc runs one task at a time in call order (the callback runs before
// the next task), asyncalld runs on its own. Answers come from F.answers,
// keyed "command:a1" or "command" (a function is called with the arguments);
// load_settings / save_settings use F.settings. Every call is recorded with
// the status text and bar label at the time it runs.
constexpr char kFakeExternal[] = R"JS(
(function () {
  var F = { answers: {}, settings: {}, calls: [], queue: [], busy: false };
  window.__fake = F;
  var has = function (o, k) { return Object.prototype.hasOwnProperty.call(o, k); };
  var textOf = function (id) {
    var e = document.getElementById(id);
    return e ? e.textContent : null;
  };
  var answer = function (cmd, args) {
    var key = cmd + ':' + args[0];
    var v = has(F.answers, key) ? F.answers[key] : F.answers[cmd];
    return typeof v === 'function' ? v.apply(null, args) : v;
  };
  var run = function (kind, cmd, args) {
    F.calls.push({ kind: kind, cmd: cmd, args: args, status: textOf('status_check'),
                   bar: textOf('progress_text'), t: performance.now() });
    if (cmd === 'load_settings') return has(F.settings, args[0]) ? F.settings[args[0]] : args[1];
    if (cmd === 'save_settings') { F.settings[args[0]] = args[1]; return undefined; }
    return answer(cmd, args);
  };
  var pump = function () {
    if (F.busy || F.queue.length === 0) return;
    F.busy = true;
    setTimeout(function () {
      var task = F.queue.shift();
      var result = run('asyncallc', task.cmd, task.args);
      if (typeof task.cb === 'function') task.cb(result);
      F.busy = false;
      pump();
    }, 0);
  };
  var rest = function (list, from) { return Array.prototype.slice.call(list, from); };
  var external = {
    callc: function (cmd) { return run('callc', cmd, rest(arguments, 1)); },
    asyncallc: function (cb, cmd) {
      F.queue.push({ cb: cb, cmd: cmd, args: rest(arguments, 2) });
      pump();
    },
    asyncalld: function (cb, cmd) {
      var args = rest(arguments, 2);
      setTimeout(function () {
        var result = run('asyncalld', cmd, args);
        if (typeof cb === 'function') cb(result);
      }, 0);
    }
  };
  Object.defineProperty(window, 'external', { value: external, configurable: true });
  F.idle = function () { return !F.busy && F.queue.length === 0; };
  F.async = function () {
    return F.calls.filter(function (c) { return c.kind === 'asyncallc'; })
        .map(function (c) { return c.args.length ? c.cmd + ' ' + c.args.join(' ') : c.cmd; });
  };
  F.find = function (cmd) { return F.calls.filter(function (c) { return c.cmd === cmd; }); };
})();
)JS";

// Four configuration items as get_config publishes them: two controls for
// everyone, the first- and second-generation key drivers.
constexpr char kDefaultAnswers[] = R"JS(
var F = window.__fake;
F.items = [
  { type: 'pwd_ctrl', name: '密码安全控件', cls: 'ctrl', user: 'all' },
  { type: 'sign_ctrl', name: '证书签名控件', cls: 'ctrl', user: 'all' },
  { type: 'wdc_key', name: '一代驱动', cls: 'key', user: 'qzkey' },
  { type: 'wdc_Yjkey', name: '二代驱动', cls: 'key', user: 'lgkey' }
];
F.answers = {
  get_config: function () {
    F.items.forEach(function (item, index) {
      for (var name in item) setItemInfo(index, name, item[name]);
    });
    return 'OutNet';
  },
  is_config_loaded: true,
  'get_version:ieversion': '11.0.9600.19036',
  'get_version:sysversion': 'Microsoft Windows 7 Service Pack 1',
  get_pc_user: 'zhangsan',
  get_pc_ip: '192.168.1.20',
  get_pc_mask: '255.255.255.0',
  check_ie_home_page: false,
  get_qz_endtime: 'ok2099-12-31',
  get_lg_endtime: 'ok2098-06-30',
  do_check: true,
  'do_check:antisoftware': '已安装杀毒软件',
  'do_check:0': 0, 'do_check:1': 0, 'do_check:2': 0, 'do_check:3': 0,
  do_fix: true,
  do_install: true
};
)JS";

// Compares the end of the name without regard to ASCII case, so "CSS.CSS" gives text/css. A name
// with no listed suffix, such as "129", falls through to text/html.
const char* MimeTypeOf(std::string_view path) {
  auto ends_with = [&](std::string_view suffix) {
    // Without this test the subtraction below would wrap around for short names: "129" against
    // ".css" is 3 - 4, and substr would throw.
    if (path.size() < suffix.size()) return false;
    std::string tail(path.substr(path.size() - suffix.size()));
    for (char& c : tail) c = static_cast<char>(g_ascii_tolower(c));
    return tail == suffix;
  };
  if (ends_with(".css")) return "text/css";
  if (ends_with(".js")) return "application/javascript";
  if (ends_with(".svg")) return "image/svg+xml";
  if (ends_with(".png")) return "image/png";
  return "text/html";
}

// res://page/ is the page; res://page/TYPE/NAME any other resource.
void ServeResource(WebKitURISchemeRequest* request, gpointer) {
  // The view points into a string owned by the request, as do type and name when they are cut from
  // it, so none of them may be kept after the request is gone.
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // These defaults serve the bare "/" path, which is empty once its slash is stripped.
  // "/JS/MAIN.JS" instead becomes type "JS" and name "MAIN.JS".
  std::string_view type = "HTML";
  std::string_view name = "129";
  if (!path.empty()) {
    auto slash = path.find('/');
    // A path with no slash gets an empty type, so it ends in the not-found branch instead of being
    // answered with the page.
    if (slash == std::string_view::npos) {
      type = "";
    } else {
      type = path.substr(0, slash);
      name = path.substr(slash + 1);
    }
  }
  auto data = Zerapet::UI::FindProgramResource(type, name);
  if (!data) {
    // The request does not take over the error, so it is freed here. The temporary string supplies
    // the terminator that %s needs and a string_view does not promise.
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no resource %s", std::string(path).c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // No destroy function is passed, so the stream only borrows the bytes. They must stay in place
  // until WebKit has read them, which can be after this function returns.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(data->data(), static_cast<gssize>(data->size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(data->size()),
                                   path.empty() ? "text/html" : MimeTypeOf(name));
  g_object_unref(stream);
}

// Starts Xvfb on a free display (it prints the number on our pipe) and
// points DISPLAY at it. -terminate ends it when its last client leaves.
void StartXvfb() {
  GError* error = nullptr;
  std::unique_ptr<GSubprocess, decltype(&g_object_unref)> xvfb(
      g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                     G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                       &error, "Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                       "-nolisten", "tcp", "-terminate", nullptr),
      g_object_unref);
  std::unique_ptr<GError, decltype(&g_error_free)> failure(error, g_error_free);
  ASSERT_NE(xvfb, nullptr) << (failure ? failure->message : "Xvfb did not start");
  std::unique_ptr<GDataInputStream, decltype(&g_object_unref)> out(
      g_data_input_stream_new(g_subprocess_get_stdout_pipe(xvfb.get())), g_object_unref);
  // This read blocks until the server prints its display number, so it also serves as the wait for
  // startup. If Xvfb exits without printing, the line is null and the assertion below reports it.
  std::unique_ptr<char, decltype(&g_free)> line(
      g_data_input_stream_read_line(out.get(), nullptr, nullptr, nullptr), g_free);
  ASSERT_NE(line, nullptr) << "Xvfb printed no display number";
  std::string display = std::string(":") + line.get();
  // GTK reads DISPLAY when it is initialised, so this must happen before gtk_init_check. A printed
  // "99" becomes ":99".
  g_setenv("DISPLAY", display.c_str(), TRUE);
  // The server outlives the object: -terminate ends it with its last client.
}

// Pumps the GLib main loop until done() or timeout_ms.
template <typename Done>
bool PumpUntil(Done done, int timeout_ms) {
  // The timer bounds the wait and also wakes the blocking iteration below when no other source is
  // ready; without it a silent page would hang the test.
  bool timed_out = false;
  guint timer = g_timeout_add(
      static_cast<guint>(timeout_ms),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &timed_out);
  while (!done() && !timed_out) g_main_context_iteration(nullptr, TRUE);
  // A timer that fired has already removed itself, so only a pending one is removed. Left in
  // place, it would later write to timed_out after this frame is gone.
  if (!timed_out) g_source_remove(timer);
  // Asking again counts a condition that came true in the same iteration as the timeout as
  // success.
  return done();
}

// Filled by the completion callback while Evaluate pumps the main loop. A script error leaves
// value empty and puts the message in error.
struct Evaluation {
  bool finished = false;
  std::string value;
  std::string error;
};

}  // namespace

// The static flag limits the setup to once per process, even when GoogleTest repeats the suite. It
// is set before the work, so a failed start is not tried again.
void PageTest::SetUpTestSuite() {
  static bool started = false;
  if (started) return;
  started = true;
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  // Together with the x11 backend this keeps GTK on the Xvfb display when the tests are run from a
  // Wayland session.
  g_unsetenv("WAYLAND_DISPLAY");
  g_setenv("GDK_BACKEND", "x11", TRUE);
  // No accessibility bus on the private display.
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  StartXvfb();
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
}

void PageTest::ObjectUnref::operator()(void* object) const { g_object_unref(object); }

// GTK itself holds a reference to a toplevel window, so it has to be destroyed, not just
// unreferenced. That also destroys the view inside it.
void PageTest::WidgetDestroy::operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }

void PageTest::Load(const PageScenario& scenario) {
  ASSERT_EQ(view_, nullptr) << "Load runs once per test";
  context_.reset(webkit_web_context_new());
  webkit_web_context_register_uri_scheme(context_.get(), "res", ServeResource, nullptr, nullptr);

  // Order matters: the fake creates window.__fake, the defaults declare F and fill it, and the
  // scenario comes last so that it can replace or wrap a default answer.
  std::string setup = kFakeExternal;
  setup += kDefaultAnswers;
  setup += "F.settings = " + scenario.settings + ";\n" + scenario.answers + "\n";
  content_manager_.reset(webkit_user_content_manager_new());
  // Injection at document start puts the fake in place before the page's own scripts first use
  // window.external.
  WebKitUserScript* script =
      webkit_user_script_new(setup.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager_.get(), script);
  webkit_user_script_unref(script);

  // The context and content manager can only be set at construction, hence g_object_new. The new
  // view has a floating reference that the container takes over below, which is why view_ is a
  // plain pointer.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                       "user-content-manager", content_manager_.get(), nullptr));
  window_.reset(gtk_offscreen_window_new());
  gtk_window_set_default_size(GTK_WINDOW(window_.get()), 830, 565);
  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_));
  gtk_widget_show_all(window_.get());

  bool loaded = false;
  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                   }),
                   &loaded);
  webkit_web_view_load_uri(view_, "res://page/");
  bool finished = PumpUntil([&] { return loaded; }, kLoadTimeoutMs);
  // The handler holds the address of a local variable, so it must be gone before Load returns.
  g_signal_handlers_disconnect_by_data(view_, &loaded);
  ASSERT_TRUE(finished) << "the page did not load";
  ASSERT_TRUE(WaitFor("window.__fake && typeof do_check_all === 'function'"));
}

// The body becomes a function of its own, so it may use return and F. Results are JSON: a returned
// string keeps its quotes. The newline before the closing brace keeps a trailing // comment from
// swallowing it.
std::string PageTest::Run(std::string_view body) {
  return Evaluate("(function () { var F = window.__fake; var r = (function () {" +
                  std::string(body) +
                  "\n})(); return r === undefined ? 'undefined' : JSON.stringify(r); })()");
}

std::string PageTest::Text(std::string_view expression) {
  return Evaluate("(function () { var F = window.__fake; return String(" + std::string(expression) +
                  "); })()");
}

std::string PageTest::Evaluate(const std::string& script) {
  if (!view_) {
    ADD_FAILURE() << "no page loaded";
    return {};
  }
  Evaluation evaluation;
  // The null world name means the page's own script world, so its globals are visible. The call
  // returns at once and the callback runs later, from PumpUntil.
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Evaluation*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          char* text = jsc_value_to_string(value);
          out->value = text ? text : "";
          g_free(text);
          g_object_unref(value);
        } else {
          out->error = error ? error->message : "unknown error";
          if (error) g_error_free(error);
        }
        out->finished = true;
      },
      &evaluation);
  if (!PumpUntil([&] { return evaluation.finished; }, kLoadTimeoutMs)) {
    ADD_FAILURE() << "no answer from the page for: " << script;
    // The callback still holds the address of evaluation: wait for it.
    PumpUntil([&] { return evaluation.finished; }, 60000);
    return {};
  }
  if (!evaluation.error.empty()) ADD_FAILURE() << evaluation.error << " in: " << script;
  return evaluation.value;
}

bool PageTest::WaitFor(std::string_view expression, int timeout_ms) {
  gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  std::string check = "return !!(" + std::string(expression) + ");";
  while (true) {
    // A throwing expression fails the test through Evaluate instead of counting as false, so
    // expressions must guard names that may not exist yet. The check comes before the deadline, so
    // it runs at least once.
    if (Run(check) == "true") return true;
    if (g_get_monotonic_time() > deadline) return false;
    // The condition is never true, so this pumps for the whole interval. A plain sleep would leave
    // the view's events and resource requests undelivered.
    PumpUntil([] { return false; }, kPollIntervalMs);
  }
}

// All three conditions are read in one evaluation. idle() covers the asyncallc queue only;
// asyncalld tasks are not counted.
bool PageTest::WaitForCheckDone() {
  return WaitFor("$('#status_check').text() === '检测完成' && !g_checking && window.__fake.idle()");
}

}  // namespace Zerapet::Tests
