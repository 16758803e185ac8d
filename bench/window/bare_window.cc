// vlm_bare_window: the reference the assistant window's start-up is measured against. A
// frameless 830x565 GTK window holding one WebKitWebView that loads a small static page
// (HTML, CSS, script compiled in) from the custom scheme "bare:".
//
//   --automation          let WebKitWebDriver drive the view
//   --report-ready WHERE  when the page has loaded, write one line to WHERE (a descriptor
//                         number or a file path): the milliseconds since the process started
//   --exit-after-ready    end after reporting instead of running until closed or killed
//
// The page counts clicks on #button in #clicks, records every key it receives in #keys and
// the last mouse press and release (page coordinates) in #mouse.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

// The style sheet repeats 830px and 565px as literals with overflow hidden, so a change to either
// constant needs the same change there.
constexpr int kWidth = 830;
constexpr int kHeight = 565;

constexpr std::string_view kIndexHtml = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Bare window</title>
<link rel="stylesheet" href="style.css">
<script src="page.js"></script>
</head>
<body>
<div id="header"><h1 id="heading">Bare window</h1></div>
<div id="content">
<p>A static page served by a custom scheme.</p>
<button id="button" type="button">Press</button>
<p>Clicks: <span id="clicks">0</span></p>
<p>Keys: <span id="keys"></span></p>
<p>Mouse: <span id="mouse"></span></p>
</div>
</body>
</html>
)";

constexpr std::string_view kStyleCss = R"(html, body { margin: 0; padding: 0; }
body { width: 830px; height: 565px; overflow: hidden; background: #f4f6f8;
       font: 14px sans-serif; color: #222; }
#header { height: 60px; background: #2d6cdf; color: #fff; }
#heading { margin: 0; padding: 14px 20px; font-size: 24px; }
#content { padding: 20px; }
#button { width: 120px; height: 36px; font-size: 16px; }
)";

// The script loads from the head, before the body exists, so the element lookups wait for
// DOMContentLoaded. A press overwrites #mouse and a release appends to it: a click at 10,20 leaves
// "down 10,20 up 10,20".
constexpr std::string_view kPageJs = R"(document.addEventListener('DOMContentLoaded', function () {
  var clicks = document.getElementById('clicks');
  var keys = document.getElementById('keys');
  document.getElementById('button').addEventListener('click', function () {
    clicks.textContent = String(Number(clicks.textContent) + 1);
  });
  document.addEventListener('keydown', function (event) {
    keys.textContent += (keys.textContent ? ' ' : '') + event.key;
  });
  var mouse = document.getElementById('mouse');
  document.addEventListener('mousedown', function (event) {
    mouse.textContent = 'down ' + event.clientX + ',' + event.clientY;
  });
  document.addEventListener('mouseup', function (event) {
    mouse.textContent += ' up ' + event.clientX + ',' + event.clientY;
  });
});
)";

// Holds views only; they must point at storage that lasts for the whole run, because ServeResource
// streams the content without copying it.
struct Resource {
  std::string_view path;
  std::string_view mime_type;
  std::string_view content;
};

// Paths are compared whole, leading slash included.
constexpr Resource kResources[] = {
    {"/index.html", "text/html", kIndexHtml},
    {"/style.css", "text/css", kStyleCss},
    {"/page.js", "text/javascript", kPageJs},
};

struct Options {
  bool automation = false;
  bool exit_after_ready = false;
  std::string report_ready;  // descriptor number or path; empty: no report
};

// Lives on main's stack and is passed by address to the signal handlers, so it has to outlast
// gtk_main.
struct App {
  Options options;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Set at the first finished load, so a later navigation or reload neither reports nor exits
  // again.
  bool reported = false;
};

// Milliseconds from the kernel's record of this process's start to now, both on the
// boot-time clock (/proc/self/stat field 22 counts clock ticks since boot).
long MillisecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string line;
  std::getline(stat, line);
  // Field 2 is the program name in parentheses and may itself contain spaces or a closing
  // parenthesis, so fields are counted from the last one.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  // Skipping two characters, the parenthesis and the space after it, puts the state field first.
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  // Fields from 3 (state) on; the start time is field 22.
  for (int index = 3; index <= 22 && fields >> field; ++index) {
  }
  unsigned long long start_ticks = 0;
  std::from_chars(field.data(), field.data() + field.size(), start_ticks);
  timespec now{};
  // This clock includes time spent suspended, as the kernel's start time does; CLOCK_MONOTONIC
  // would not match after a suspend.
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double now_ms =
      static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
  // With 100 ticks per second, a start of 12345 ticks is 123450 ms; at 123700.5 ms on the clock
  // the result is 250. The start is only as fine as one tick, here 10 ms.
  const double start_ms = static_cast<double>(start_ticks) * 1000.0 / ticks_per_second;
  return static_cast<long>(now_ms - start_ms);
}

void ReportReady(const std::string& where) {
  // The time is taken before the target is opened, so opening a slow file does not count towards
  // it.
  const std::string line = std::to_string(MillisecondsSinceProcessStart()) + "\n";
  int fd = -1;
  bool owned = false;
  int number = -1;
  const auto [end, error] = std::from_chars(where.data(), where.data() + where.size(), number);
  // The whole text must be a number to count as a descriptor: "3" is descriptor 3, while "3.log"
  // is a path.
  if (error == std::errc() && end == where.data() + where.size()) {
    fd = number;
  } else {
    // Appending lets repeated runs collect their lines in one file.
    fd = open(where.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    owned = true;
  }
  // Reached by a failed open and by a negative number alike; the report is then dropped without a
  // message.
  if (fd < 0) return;
  if (write(fd, line.data(), line.size()) < 0) std::perror("report-ready");
  // A descriptor given by number belongs to whoever passed it and stays open.
  if (owned) close(fd);
}

void ServeResource(WebKitURISchemeRequest* request, gpointer) {
  const std::string_view path = webkit_uri_scheme_request_get_path(request);
  for (const Resource& resource : kResources) {
    if (resource.path != path) continue;
    // The null destroy function means the stream neither copies nor frees the bytes, which suits
    // compiled-in text.
    GInputStream* stream = g_memory_input_stream_new_from_data(
        resource.content.data(), static_cast<gssize>(resource.content.size()), nullptr);
    // A string_view promises no terminating zero, and the call below needs a C string.
    const std::string mime_type(resource.mime_type);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(resource.content.size()),
                                     mime_type.c_str());
    // The request keeps its own reference to the stream, so ours is released here.
    g_object_unref(stream);
    return;
  }
  GError* error =
      g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no resource %s", std::string(path).c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (event != WEBKIT_LOAD_FINISHED || app->reported) return;
  app->reported = true;
  if (!app->options.report_ready.empty()) ReportReady(app->options.report_ready);
  // Destroying the window runs OnWindowDestroy, which quits the main loop and lets main return.
  // This does not depend on a report having been asked for.
  if (app->options.exit_after_ready) gtk_widget_destroy(app->window);
}

void OnViewClose(WebKitWebView*, gpointer data) {
  auto* app = static_cast<App*>(data);
  // OnWindowDestroy clears the pointer, so a second close request does nothing.
  if (app->window != nullptr) gtk_widget_destroy(app->window);
}

void OnWindowDestroy(GtkWidget*, gpointer data) {
  static_cast<App*>(data)->window = nullptr;
  gtk_main_quit();
}

// Hands the automation session the one existing view instead of making another, so the driver
// works on the window being measured.
WebKitWebView* OnCreateWebView(WebKitAutomationSession*, gpointer data) {
  return static_cast<App*>(data)->view;
}

void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "vlm_bare_window");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session asks for its view through this signal; data is still the App that main passed in.
  g_signal_connect(session, "create-web-view", G_CALLBACK(OnCreateWebView), data);
}

// Runs before GTK sees the arguments, so GTK's own options are rejected as unknown too. A trailing
// --report-ready without a value also ends in the usage message.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
    } else if (arg == "--exit-after-ready") {
      options.exit_after_ready = true;
    } else if (arg == "--report-ready" && i + 1 < argc) {
      // The next argument is taken whatever it looks like: "--report-ready --automation" reports
      // to a file named --automation.
      options.report_ready = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: %s [--automation] [--report-ready FD-or-path] [--exit-after-ready]\n",
                   argv[0]);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  App app;
  if (!ParseOptions(argc, argv, app.options)) return 2;
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "vlm_bare_window: cannot open the display\n");
    return 1;
  }

  WebKitWebContext* context = webkit_web_context_new();
  // Registered before the load below, since the engine cannot fetch bare: addresses without it.
  webkit_web_context_register_uri_scheme(context, "bare", ServeResource, nullptr, nullptr);
  if (app.options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(OnAutomationStarted), &app);
  }

  // Both properties can be set only at construction, hence g_object_new with the context and the
  // automation flag.
  app.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "is-controlled-by-automation",
                                          app.options.automation ? TRUE : FALSE, nullptr));
  g_signal_connect(app.view, "load-changed", G_CALLBACK(OnLoadChanged), &app);
  g_signal_connect(app.view, "close", G_CALLBACK(OnViewClose), &app);

  app.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(app.window), "Bare window");
  gtk_window_set_decorated(GTK_WINDOW(app.window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(app.window), kWidth, kHeight);
  gtk_window_set_position(GTK_WINDOW(app.window), GTK_WIN_POS_CENTER);
  g_signal_connect(app.window, "destroy", G_CALLBACK(OnWindowDestroy), &app);
  // The window takes over the view's floating reference, so the view is not released separately.
  gtk_container_add(GTK_CONTAINER(app.window), GTK_WIDGET(app.view));
  gtk_widget_show_all(app.window);

  // Started after the handlers are connected, so the finished event cannot be missed.
  webkit_web_view_load_uri(app.view, "bare:///index.html");
  gtk_main();
  g_object_unref(context);
  return 0;
}
