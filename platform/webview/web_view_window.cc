// GTK 3 / WebKitGTK 4.1 implementation of WebViewWindow. One web context for
// the process serves the custom scheme; each request goes to the window whose
// view sent it (requests of other views are refused).
#include "platform/webview/web_view_window.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <map>

namespace Zerapet::Platform {
namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct GdkEventFree {
  void operator()(GdkEvent* event) const { gdk_event_free(event); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using EventPtr = std::unique_ptr<GdkEvent, GdkEventFree>;
using CharPtr = std::unique_ptr<char, GFree>;

bool g_automation_enabled = false;

class GtkWebViewWindow;

// Views of live windows, for the scheme handler and automation (main thread).
std::map<WebKitWebView*, GtkWebViewWindow*>& LiveViews() {
  static std::map<WebKitWebView*, GtkWebViewWindow*> views;
  return views;
}
WebKitWebView* g_newest_view = nullptr;

WebKitWebContext* SharedContext();

std::string ReadAll(GInputStream* stream) {
  std::string data;
  if (stream == nullptr) return data;
  char buffer[4096];
  for (;;) {
    const gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  return data;
}

WindowKey KeyFromKeyval(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Escape:
      return WindowKey::kEscape;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return WindowKey::kReturn;
    case GDK_KEY_F1:
      return WindowKey::kF1;
    case GDK_KEY_F5:
      return WindowKey::kF5;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return WindowKey::kLeft;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return WindowKey::kRight;
    default:
      return gdk_keyval_to_unicode(keyval) != 0 ? WindowKey::kCharacter : WindowKey::kOther;
  }
}

NavigationKind KindOf(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationKind::kLinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationKind::kFormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationKind::kBackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationKind::kReload;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
      break;
  }
  return NavigationKind::kOther;
}

// The last mouse press on the view, for move-drag.
struct ButtonPress {
  guint button = 0;
  gint root_x = 0;
  gint root_y = 0;
  guint32 time = 0;
  bool released = false;  // its release has been seen
};

struct EvaluateCall {
  std::weak_ptr<int> alive;
  std::function<void(const ScriptResult&)> done;
};

class GtkWebViewWindow final : public WebViewWindow {
 public:
  GtkWebViewWindow(const WebViewWindowOptions& options, WebViewWindowEvents events)
      : events_(std::move(events)) {
    content_manager_.reset(webkit_user_content_manager_new());
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(),
                                         "user-content-manager", content_manager_.get(),
                                         "is-controlled-by-automation",
                                         g_automation_enabled ? TRUE : FALSE, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // window.open must reach the "create" signal, which refuses it.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    native_handle_ = reinterpret_cast<std::uintptr_t>(window_);
    gtk_window_set_decorated(GTK_WINDOW(window_), options.decorated ? TRUE : FALSE);
    // A window the user may not resize keeps min = max size hints; GTK's own
    // non-resizable mode would also ignore our resizes.
    user_resizable_ = options.resizable;
    for (const auto& [view, live] : LiveViews()) {
      if (options.owner != 0 && live->NativeHandle() == options.owner) {
        gtk_window_set_transient_for(GTK_WINDOW(window_), GTK_WINDOW(live->native_window()));
      }
    }
    if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
    if (options.width > 0 && options.height > 0) {
      gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
      FixSize(options.width, options.height);
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // The view loads and lays out its page while the window is not shown yet.
    gtk_widget_show(GTK_WIDGET(view_));
    // Nothing may be dropped on the page.
    gtk_drag_dest_unset(GTK_WIDGET(view_));

    g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkWebViewWindow::OnKeyPress), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkWebViewWindow::OnDelete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWebViewWindow::OnDestroy), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(&GtkWebViewWindow::OnButtonPress),
                     this);
    g_signal_connect(view_, "button-release-event", G_CALLBACK(&GtkWebViewWindow::OnButtonRelease),
                     this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWebViewWindow::OnDecidePolicy), this);
    g_signal_connect(view_, "create", G_CALLBACK(&GtkWebViewWindow::OnCreate), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkWebViewWindow::OnLoadChanged), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(&GtkWebViewWindow::OnContextMenu), this);
    g_signal_connect(view_, "close", G_CALLBACK(&GtkWebViewWindow::OnViewClose), this);
    LiveViews()[view_] = this;
    g_newest_view = view_;
  }

  ~GtkWebViewWindow() override {
    alive_.reset();
    Destroy();
    if (content_manager_) {
      for (const auto& handler : handlers_) {
        g_signal_handlers_disconnect_by_data(content_manager_.get(), handler.get());
      }
    }
  }

  void LoadUri(const std::string& uri) override {
    if (view_ != nullptr) webkit_web_view_load_uri(view_, uri.c_str());
  }

  std::string Uri() const override {
    if (view_ == nullptr) return {};
    const char* uri = webkit_web_view_get_uri(view_);
    return uri != nullptr ? uri : "";
  }

  void AddUserScript(const std::string& source,
                     const std::vector<std::string>& allow_list) override {
    std::vector<const char*> patterns;
    for (const auto& pattern : allow_list) patterns.push_back(pattern.c_str());
    patterns.push_back(nullptr);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                               allow_list.empty() ? nullptr : patterns.data(), nullptr);
    webkit_user_content_manager_add_script(content_manager_.get(), script);
    webkit_user_script_unref(script);
  }

  void AddScriptMessageHandler(const std::string& name) override {
    handlers_.push_back(std::make_unique<MessageHandler>(MessageHandler{this, name}));
    const std::string signal = "script-message-received::" + name;
    g_signal_connect(content_manager_.get(), signal.c_str(),
                     G_CALLBACK(&GtkWebViewWindow::OnScriptMessage), handlers_.back().get());
    webkit_user_content_manager_register_script_message_handler(content_manager_.get(),
                                                                name.c_str());
  }

  void EvaluateScript(const std::string& script,
                      std::function<void(const ScriptResult&)> done) override {
    if (view_ == nullptr) return;
    auto* call = new EvaluateCall{alive_, std::move(done)};
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, &GtkWebViewWindow::OnEvaluated,
                                        call);
  }

  ScriptResult EvaluateScriptAndWait(const std::string& script) override {
    auto answer = std::make_shared<std::optional<ScriptResult>>();
    EvaluateScript(script, [answer](const ScriptResult& result) { *answer = result; });
    while (!answer->has_value() && view_ != nullptr) g_main_context_iteration(nullptr, TRUE);
    if (!answer->has_value()) return ScriptResult{false, {}, "the window is gone"};
    return **answer;
  }

  // Only while the press that asked for it is still held: a press and
  // release delivered together (a tap, a synthesized click) would otherwise
  // leave the window following the pointer with no button down. The
  // release may not have reached us yet, so the pointer's state is asked
  // of the display as well.
  void BeginMoveDrag() override {
    if (window_ == nullptr || last_press_.button == 0 || last_press_.released) return;
    if (!ButtonStillDown(last_press_.button)) return;
    gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(last_press_.button),
                               last_press_.root_x, last_press_.root_y, last_press_.time);
  }
  void Minimize() override {
    if (window_ != nullptr) gtk_window_iconify(GTK_WINDOW(window_));
  }
  void Maximize() override {
    if (window_ != nullptr) gtk_window_maximize(GTK_WINDOW(window_));
  }
  void Restore() override {
    if (window_ == nullptr) return;
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_window_unmaximize(GTK_WINDOW(window_));
  }
  bool Resize(int width, int height) override {
    if (window_ == nullptr || width <= 0 || height <= 0) return false;
    FixSize(width, height);
    gtk_window_resize(GTK_WINDOW(window_), width, height);
    requested_size_ = {width, height};
    return true;
  }
  std::pair<int, int> Size() const override {
    if (window_ == nullptr) return {0, 0};
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    return {width, height};
  }
  void Centre() override {
    if (window_ == nullptr) return;
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    // A size just asked for may not have reached the window yet.
    auto [width, height] = requested_size_;
    if (width <= 0 || height <= 0) gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
    gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - width) / 2,
                    area.y + (area.height - height) / 2);
  }
  void Show() override {
    if (window_ != nullptr) gtk_widget_show_all(window_);
  }
  void SetTitle(const std::string& title) override {
    if (window_ != nullptr) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  }
  bool SetIcon(std::string_view picture) override {
    if (window_ == nullptr) return false;
    std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader(gdk_pixbuf_loader_new());
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(picture.data()),
                                picture.size(), nullptr) != FALSE;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr) != FALSE;
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!written || !closed || pixbuf == nullptr) return false;
    gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
    return true;
  }

  void PopupMenu(const std::vector<PopupMenuItem>& items,
                 std::function<void(std::uint32_t id)> chosen) override {
    if (window_ == nullptr || items.empty()) return;
    GtkWidget* menu = gtk_menu_new();
    auto shared_chosen = std::make_shared<std::function<void(std::uint32_t)>>(std::move(chosen));
    for (const auto& item : items) {
      GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
      auto* choice = new MenuChoice{item.id, shared_chosen};
      g_signal_connect_data(entry, "activate", G_CALLBACK(&GtkWebViewWindow::OnMenuActivate),
                            choice, &GtkWebViewWindow::DeleteMenuChoice, GConnectFlags{});
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);
    gtk_menu_attach_to_widget(GTK_MENU(menu), window_, nullptr);
    g_signal_connect(menu, "deactivate", G_CALLBACK(&GtkWebViewWindow::OnMenuDeactivate), nullptr);
    // The last press on the view is the menu's trigger (for its grab).
    gtk_menu_popup_at_pointer(GTK_MENU(menu), last_press_event_.get());
  }

  void Destroy() override {
    if (window_ != nullptr) gtk_widget_destroy(window_);  // OnDestroy clears the members
  }
  bool IsDestroyed() const override { return window_ == nullptr; }
  std::uintptr_t NativeHandle() const override { return native_handle_; }

  void HandleSchemeRequest(WebKitURISchemeRequest* request) {
    SchemeRequest incoming;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    incoming.uri = uri != nullptr ? uri : "";
    const char* path = webkit_uri_scheme_request_get_path(request);
    CharPtr decoded(g_uri_unescape_string(path != nullptr ? path : "", nullptr));
    incoming.path = decoded ? decoded.get() : "";
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    incoming.method = method != nullptr ? method : "GET";
    std::unique_ptr<GInputStream, GObjectUnref> body(
        webkit_uri_scheme_request_get_http_body(request));
    incoming.body = ReadAll(body.get());
    incoming.page_uri = Uri();
    const SchemeResponse response = events_.on_scheme_request ? events_.on_scheme_request(incoming)
                                                              : SchemeResponse{404, {}, {}};
    Finish(request, response);
  }

  static void Finish(WebKitURISchemeRequest* request, const SchemeResponse& response) {
    if (response.status != 200) {
      ErrorPtr error(
          g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found (%d)", response.status));
      webkit_uri_scheme_request_finish_error(request, error.get());
      return;
    }
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    std::unique_ptr<GInputStream, GObjectUnref> stream(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    std::unique_ptr<WebKitURISchemeResponse, GObjectUnref> answer(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    webkit_uri_scheme_response_set_content_type(answer.get(), response.mime_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
  }

  WebKitWebView* view() const { return view_; }
  GtkWidget* native_window() const { return window_; }

 private:
  void FixSize(int width, int height) {
    if (user_resizable_) return;
    GdkGeometry hints{};
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    gtk_window_set_geometry_hints(
        GTK_WINDOW(window_), nullptr, &hints,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  }

  struct MessageHandler {
    GtkWebViewWindow* window;
    std::string name;
  };
  struct MenuChoice {
    std::uint32_t id;
    std::shared_ptr<std::function<void(std::uint32_t)>> chosen;
  };

  static void OnMenuActivate(GtkMenuItem*, gpointer data) {
    auto* choice = static_cast<MenuChoice*>(data);
    if (*choice->chosen) (*choice->chosen)(choice->id);
  }
  static void DeleteMenuChoice(gpointer data, GClosure*) { delete static_cast<MenuChoice*>(data); }
  static void OnMenuDeactivate(GtkMenuShell* menu, gpointer) {
    // Destroyed after the activation has been delivered.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer widget) -> gboolean {
          gtk_widget_destroy(GTK_WIDGET(widget));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(menu), g_object_unref);
  }

  static void OnEvaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<EvaluateCall> call(static_cast<EvaluateCall*>(data));
    GError* raw_error = nullptr;
    std::unique_ptr<JSCValue, GObjectUnref> value(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
    ErrorPtr error(raw_error);
    if (call->alive.expired() || !call->done) return;
    ScriptResult answer;
    if (error) {
      answer.error = error->message != nullptr ? error->message : "script error";
    } else {
      answer.ok = true;
      if (value && !jsc_value_is_undefined(value.get()) && !jsc_value_is_null(value.get())) {
        CharPtr text(jsc_value_to_string(value.get()));
        if (text) answer.value = text.get();
      }
    }
    call->done(answer);
  }

  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkWebViewWindow*>(data);
    if (!self->events_.on_key_down) return FALSE;
    KeyPress press;
    press.key = KeyFromKeyval(event->keyval);
    if (press.key == WindowKey::kCharacter) {
      press.character =
          static_cast<char32_t>(gdk_keyval_to_unicode(gdk_keyval_to_lower(event->keyval)));
    }
    press.ctrl = (event->state & GDK_CONTROL_MASK) != 0;
    press.alt = (event->state & GDK_MOD1_MASK) != 0;
    press.shift = (event->state & GDK_SHIFT_MASK) != 0;
    return self->events_.on_key_down(press) ? TRUE : FALSE;
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWebViewWindow*>(data);
    if (self->events_.on_close_request) {
      self->events_.on_close_request();
      return TRUE;
    }
    return FALSE;
  }

  static void OnDestroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWebViewWindow*>(data);
    LiveViews().erase(self->view_);
    if (g_newest_view == self->view_) g_newest_view = nullptr;
    self->window_ = nullptr;
    self->view_ = nullptr;
    if (self->events_.on_destroyed) self->events_.on_destroyed();
  }

  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkWebViewWindow*>(data);
    if (event->type == GDK_BUTTON_PRESS) {
      self->last_press_ = ButtonPress{event->button, static_cast<gint>(event->x_root),
                                      static_cast<gint>(event->y_root), event->time, false};
      self->last_press_event_.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    }
    return FALSE;
  }

  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkWebViewWindow*>(data);
    if (event->button == self->last_press_.button) self->last_press_.released = true;
    return FALSE;
  }

  // Whether the pointer's button (1 to 5) is held now, as the display sees it.
  bool ButtonStillDown(guint button) const {
    GdkWindow* surface = gtk_widget_get_window(window_);
    if (surface == nullptr || button < 1 || button > 5) return false;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return false;
    GdkModifierType state{};
    gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &state);
    const auto mask = static_cast<unsigned>(GDK_BUTTON1_MASK) << (button - 1);
    return (static_cast<unsigned>(state) & mask) != 0;
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<GtkWebViewWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      if (self->events_.on_new_window && uri != nullptr) self->events_.on_new_window(uri);
      return TRUE;
    }
    if (!self->events_.on_navigation) return FALSE;
    NavigationRequest navigation{uri != nullptr ? uri : "",
                                 KindOf(webkit_navigation_action_get_navigation_type(action)),
                                 true};
    if (self->events_.on_navigation(navigation)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<GtkWebViewWindow*>(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (self->events_.on_new_window && uri != nullptr && *uri != '\0') {
      self->events_.on_new_window(uri);
    }
    return nullptr;  // window.open answers null
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWebViewWindow*>(data);
    if (event != WEBKIT_LOAD_FINISHED || !self->events_.on_load_finished) return;
    const char* uri = webkit_web_view_get_uri(view);
    self->events_.on_load_finished(uri != nullptr ? uri : "");
  }

  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                WebKitHitTestResult* hit, gpointer data) {
    auto* self = static_cast<GtkWebViewWindow*>(data);
    const bool over_selection = webkit_hit_test_result_context_is_selection(hit) != FALSE;
    if (!self->events_.on_context_menu || !self->events_.on_context_menu(over_selection)) {
      return TRUE;  // no menu
    }
    // Keep Copy only.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* entry = items; entry != nullptr; entry = entry->next) {
      auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
      if (webkit_context_menu_item_get_stock_action(item) != WEBKIT_CONTEXT_MENU_ACTION_COPY) {
        webkit_context_menu_remove(menu, item);
      }
    }
    g_list_free(items);
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
  }

  static void OnViewClose(WebKitWebView*, gpointer data) {
    static_cast<GtkWebViewWindow*>(data)->Destroy();
  }

  static void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer data) {
    const auto* handler = static_cast<const MessageHandler*>(data);
    GtkWebViewWindow* self = handler->window;
    if (!self->events_.on_script_message || self->view_ == nullptr) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (value == nullptr || !jsc_value_is_string(value)) return;
    CharPtr text(jsc_value_to_string(value));
    self->events_.on_script_message(handler->name, text ? text.get() : "");
  }

  WebViewWindowEvents events_;
  std::unique_ptr<WebKitUserContentManager, GObjectUnref> content_manager_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  ButtonPress last_press_;
  EventPtr last_press_event_;
  std::pair<int, int> requested_size_{0, 0};
  bool user_resizable_ = true;
  std::uintptr_t native_handle_ = 0;  // kept after the window is gone
  std::vector<std::unique_ptr<MessageHandler>> handlers_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto found = LiveViews().find(view);
  if (found == LiveViews().end()) {
    GtkWebViewWindow::Finish(request, SchemeResponse{403, {}, {}});
    return;
  }
  found->second->HandleSchemeRequest(request);
}

WebKitWebView* OnAutomationCreateView(WebKitAutomationSession*, gpointer) { return g_newest_view; }

void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "VlmAssistant");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&OnAutomationCreateView), nullptr);
}

WebKitWebContext* SharedContext() {
  static WebKitWebContext* context = [] {
    WebKitWebContext* made = webkit_web_context_get_default();
    const std::string scheme(WebViewWindow::kScheme);
    webkit_web_context_register_uri_scheme(made, scheme.c_str(), &OnSchemeRequest, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(made);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    if (g_automation_enabled) {
      webkit_web_context_set_automation_allowed(made, TRUE);
      g_signal_connect(made, "automation-started", G_CALLBACK(&OnAutomationStarted), nullptr);
    }
    return made;
  }();
  return context;
}

}  // namespace

void WebViewWindow::EnableAutomation(bool enabled) { g_automation_enabled = enabled; }

bool WebViewWindow::InitializeToolkit() {
  static const bool initialized = gtk_init_check(nullptr, nullptr) != FALSE;
  return initialized;
}

void WebViewWindow::IterateMainContext() { g_main_context_iteration(nullptr, TRUE); }

std::unique_ptr<WebViewWindow> WebViewWindow::Create(const WebViewWindowOptions& options,
                                                     WebViewWindowEvents events) {
  if (!InitializeToolkit()) return nullptr;
  return std::make_unique<GtkWebViewWindow>(options, std::move(events));
}

}  // namespace Zerapet::Platform
