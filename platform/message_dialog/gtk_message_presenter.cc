#include "platform/message_dialog/gtk_message_presenter.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <string>

#include "common/utf.h"
#include "platform/message_loop.h"

namespace Zerapet::Platform {
namespace {

constexpr int kAnswerOk = 1;

// Our own reference keeps the object alive even when GTK destroys the
// dialog first (with its owner); destroying it twice is harmless.
struct WidgetDestroy {
  void operator()(GtkWidget* widget) const {
    gtk_widget_destroy(widget);
    g_object_unref(widget);
  }
};
using DialogPtr = std::unique_ptr<GtkWidget, WidgetDestroy>;

struct ListFree {
  void operator()(GList* list) const { g_list_free(list); }
};

GtkMessageType MessageTypeOf(Platform::MessageIcon icon) {
  switch (icon) {
    case Platform::MessageIcon::kInformation:
      return GTK_MESSAGE_INFO;
    case Platform::MessageIcon::kWarning:
    case Platform::MessageIcon::kShield:
      return GTK_MESSAGE_WARNING;
    case Platform::MessageIcon::kQuestion:
      return GTK_MESSAGE_QUESTION;
    case Platform::MessageIcon::kError:
      return GTK_MESSAGE_ERROR;
    case Platform::MessageIcon::kNone:
      break;
  }
  return GTK_MESSAGE_OTHER;
}

// The icon of each kind, from the icon theme GTK comes with. Nothing for
// the plain box.
const char* IconNameOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return "dialog-information";
    case MessageIcon::kWarning:
    case MessageIcon::kShield:
      return "dialog-warning";
    case MessageIcon::kQuestion:
      return "dialog-question";
    case MessageIcon::kError:
      return "dialog-error";
    case MessageIcon::kNone:
      break;
  }
  return nullptr;
}

// GTK's message dialogs show no icon of their own any more: the icon goes
// before the texts, at the top.
void AddIcon(GtkWidget* dialog, MessageIcon icon) {
  const char* name = IconNameOf(icon);
  if (name == nullptr) return;
  GtkWidget* texts = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GtkWidget* row = gtk_widget_get_parent(texts);
  if (row == nullptr || !GTK_IS_BOX(row)) return;
  GtkWidget* image = gtk_image_new_from_icon_name(name, GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(image, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(row), image, 0);
  gtk_widget_show(image);
}

// Room beside the title in the window manager's title bar: its icon and
// buttons, with margins.
constexpr int kTitleBarDecorations = 160;
// The narrowest box.
constexpr int kMinimumBoxWidth = 320;

// Makes the box wide enough for its whole title (measured in the box's own
// font, which is no smaller than a title bar's), so that the window manager
// need not cut it short.
void FitTitle(GtkWidget* dialog, const std::string& title) {
  std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(
      gtk_widget_create_pango_layout(dialog, title.c_str()), g_object_unref);
  int title_width = 0;
  pango_layout_get_pixel_size(layout.get(), &title_width, nullptr);
  gtk_widget_set_size_request(dialog,
                              std::max(title_width + kTitleBarDecorations, kMinimumBoxWidth), -1);
}

// The window a box belongs to. A handle that is one of our top-level
// windows is taken as it is (compared, never dereferenced); otherwise, and
// for 0 (the application's main window), the active top-level window, else
// the first visible one. Nothing when no window is open.
GtkWindow* OwnerWindow(WindowHandle owner) {
  const std::unique_ptr<GList, ListFree> toplevels(gtk_window_list_toplevels());
  GtkWindow* visible = nullptr;
  GtkWindow* active = nullptr;
  for (GList* node = toplevels.get(); node != nullptr; node = node->next) {
    auto* window = static_cast<GtkWindow*>(node->data);
    if (owner != 0 && reinterpret_cast<WindowHandle>(window) == owner) return window;
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    if (visible == nullptr) visible = window;
    if (active == nullptr && gtk_window_is_active(window)) active = window;
  }
  return active != nullptr ? active : visible;
}

int ShowOnUiThread(const Platform::TaskDialogRequest& request) {
  const std::string title = Utf16ToUtf8(request.title);
  const std::string instruction = Utf16ToUtf8(request.instruction);
  const std::string text = Utf16ToUtf8(request.text);
  // The instruction leads; without one the text takes its place.
  const std::string& primary = instruction.empty() ? text : instruction;

  GtkWindow* owner = OwnerWindow(request.owner);
  // A box never stands alone over a window not shown yet (a window waiting
  // for its first document while a command asks something): its owner is
  // shown first.
  if (owner != nullptr && !gtk_widget_get_visible(GTK_WIDGET(owner))) {
    gtk_widget_show_all(GTK_WIDGET(owner));
  }
  GtkWidget* made = gtk_message_dialog_new(
      owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      MessageTypeOf(request.icon), GTK_BUTTONS_NONE, "%s", primary.c_str());
  const DialogPtr dialog(GTK_WIDGET(g_object_ref(made)));
  if (!instruction.empty() && !text.empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog.get()), "%s", text.c_str());
  }
  gtk_window_set_title(GTK_WINDOW(dialog.get()), title.c_str());
  AddIcon(dialog.get(), request.icon);
  FitTitle(dialog.get(), title);
  if (owner == nullptr) gtk_window_set_position(GTK_WINDOW(dialog.get()), GTK_WIN_POS_CENTER);

  const auto& buttons = request.command_buttons;
  if (buttons.empty()) {
    gtk_dialog_add_button(GTK_DIALOG(dialog.get()), "确定", kAnswerOk);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), kAnswerOk);
  } else {
    for (const auto& [id, label] : buttons) {
      gtk_dialog_add_button(GTK_DIALOG(dialog.get()), Utf16ToUtf8(label).c_str(), id);
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog.get()), buttons.front().first);
    // A box with command buttons is answered by a button only.
    gtk_window_set_deletable(GTK_WINDOW(dialog.get()), FALSE);
  }

  for (;;) {
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog.get()));
    if (buttons.empty()) return kAnswerOk;
    const bool is_button = std::any_of(buttons.begin(), buttons.end(), [&](const auto& button) {
      return button.first == response;
    });
    if (is_button) return response;
    // Closed some other way: while the dialog lives, ask again; a dialog
    // destroyed under us (its owner went away) counts as the last button.
    if (response == GTK_RESPONSE_NONE) return buttons.back().first;
  }
}

class GtkMessagePresenter final : public Platform::IMessagePresenter {
 public:
  GtkMessagePresenter() : ui_loop_(MessageLoop::Current()) {}

  int Show(const Platform::TaskDialogRequest& request) override {
    int answer = kAnswerOk;
    ui_loop_.Send([&] { answer = ShowOnUiThread(request); });
    return answer;
  }

 private:
  MessageLoop& ui_loop_;
};

}  // namespace

std::shared_ptr<Platform::IMessagePresenter> MakeGtkMessagePresenter() {
  return std::make_shared<GtkMessagePresenter>();
}

}  // namespace Zerapet::Platform
