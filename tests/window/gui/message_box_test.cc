// The GTK message boxes on a private display with openbox, seen as a user sees them:
// the whole title fits the title bar, and each kind of box shows its own icon.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/utf.h"
#include "platform/message_dialog/graphical_display.h"
#include "platform/message_dialog/gtk_message_presenter.h"
#include "platform/message_loop.h"
#include "tests/support/gui/child_process.h"
#include "tests/support/gui/screenshot.h"
#include "tests/support/gui/x_display.h"
#include "tests/support/gui/x_input.h"

namespace Zerapet::Testing {
namespace {

using std::chrono::milliseconds;

constexpr char16_t kTitle[] = u"Velmora银行网银助手";
constexpr char16_t kText[] = u"操作完成";

// What a box looked like on the screen.
struct SeenBox {
  std::optional<ScreenRect> geometry;
  std::optional<std::string> picture;  // the client area
};

class GtkMessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ok()) << display_.error();
    setenv("DISPLAY", display_.name().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    ASSERT_TRUE(Platform::OpenGraphicalDisplay());
    presenter_ = Platform::MakeGtkMessagePresenter();
  }

  // Shows a box on this (UI) thread; another thread waits for it on the screen, looks
  // at it and has it closed.
  SeenBox Show(Platform::MessageIcon icon) {
    SeenBox seen;
    Platform::MessageLoop& ui_loop = Platform::MessageLoop::Current();
    std::thread user([&] {
      XInput input(display_.name());
      const std::string title = "^" + Utf16ToUtf8(kTitle) + "$";
      // The box of this call: not one closed before whose window may linger a moment.
      XWindowId box = 0;
      const auto find = [&] {
        for (const XWindowId window : input.FindWindowsByName(title)) {
          if (std::find(closed_.begin(), closed_.end(), window) == closed_.end()) box = window;
        }
        return box != 0;
      };
      if (!WaitUntil(find, milliseconds(20000))) {
        ui_loop.Post(DestroyDialogs);  // the test fails rather than waits for ever
        return;
      }
      closed_.push_back(box);
      // Drawn once it is mapped; give the drawing its frame.
      std::this_thread::sleep_for(milliseconds(300));
      seen.geometry = input.WindowGeometry(box);
      if (seen.geometry) seen.picture = CaptureScreenRegion(display_.name(), *seen.geometry);
      // Closed from inside: what a key does to a box is not what is tested here.
      ui_loop.Post(DestroyDialogs);
    });
    Platform::TaskDialogRequest request;
    request.text = kText;
    request.title = kTitle;
    request.icon = icon;
    presenter_->Show(request);
    user.join();
    return seen;
  }

  static void DestroyDialogs() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* node = windows; node != nullptr; node = node->next) {
      if (GTK_IS_DIALOG(node->data)) gtk_widget_destroy(GTK_WIDGET(node->data));
    }
    g_list_free(windows);
  }

  // The title's width in the window manager's title font (openbox's default: sans, bold,
  // 8 points), in pixels at the display's 96 dots per inch.
  static int TitleWidthInWindowManagerFont() {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cairo(cairo_create(surface.get()),
                                                             cairo_destroy);
    std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(
        pango_cairo_create_layout(cairo.get()), g_object_unref);
    pango_cairo_context_set_resolution(pango_layout_get_context(layout.get()), 96);
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_from_string("sans bold 8"), pango_font_description_free);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_text(layout.get(), Utf16ToUtf8(kTitle).c_str(), -1);
    int width = 0;
    pango_layout_get_pixel_size(layout.get(), &width, nullptr);
    return width;
  }

  XDisplay& display_ = SharedXDisplay();
  std::shared_ptr<Platform::IMessagePresenter> presenter_;
  std::vector<XWindowId> closed_;  // boxes shown and closed so far
};

// Besides the title, openbox's title bar holds the window's icon and its buttons
// (iconify, maximize, close): about 20 pixels each, with margins.
constexpr int kTitleBarDecorations = 100;

TEST_F(GtkMessageBoxTest, TheWholeTitleFitsTheTitleBar) {
  const SeenBox box = Show(Platform::MessageIcon::kInformation);
  ASSERT_TRUE(box.geometry.has_value());
  EXPECT_GE(box.geometry->width, TitleWidthInWindowManagerFont() + kTitleBarDecorations);
}

TEST_F(GtkMessageBoxTest, EachKindShowsItsOwnIcon) {
  const SeenBox plain = Show(Platform::MessageIcon::kNone);
  const SeenBox information = Show(Platform::MessageIcon::kInformation);
  const SeenBox error = Show(Platform::MessageIcon::kError);
  ASSERT_TRUE(plain.picture && information.picture && error.picture);
  const PngComparison with_icon = ComparePng(*information.picture, *plain.picture);
  ASSERT_TRUE(with_icon.compared) << with_icon.error;
  EXPECT_FALSE(with_icon.same_size && with_icon.differing_pixels == 0)
      << "the information box looks like the box without an icon";
  const PngComparison kinds = ComparePng(*error.picture, *information.picture);
  ASSERT_TRUE(kinds.compared) << kinds.error;
  EXPECT_FALSE(kinds.same_size && kinds.differing_pixels == 0)
      << "the error box looks like the information box";
}

}  // namespace
}  // namespace Zerapet::Testing
