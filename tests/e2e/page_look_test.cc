// How the page looks on the screen, read from screenshots of the test display.
#include <optional>
#include <string>

#include "tests/e2e/fixture.h"
#include "tests/support/gui/screenshot.h"

namespace Zerapet::Testing {
namespace {

class PageLookTest : public AssistantTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AssistantTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(PresetOtherUser());
    ASSERT_NO_FATAL_FAILURE(StartSession());
    ASSERT_TRUE(WaitForCheckEnd());
    // No hover effect on the buttons.
    ASSERT_TRUE(input_.MouseMove(0, 0));
  }

  // A strip of a button, clear of its rounded corners and its centred label: `from_left`
  // pixels in from its left side, or from its right side when negative.
  std::optional<std::string> Strip(const ScreenRect& button, int from_left) {
    constexpr int kWidth = 8;
    const int x =
        from_left >= 0 ? button.x + from_left : button.x + button.width + from_left - kWidth;
    return CaptureScreenRegion(display_.name(), ScreenRect{x, button.y, kWidth, button.height});
  }
};

// A button wider than its background picture ("浏览器设置说明" on the help page) is
// filled edge to edge, as the picture's own width ("全面检测") is.
TEST_F(PageLookTest, ButtonBackgroundsSpanWideButtons) {
  const auto narrow = ScreenRectOf("#aa");
  ASSERT_TRUE(narrow.has_value());
  const auto narrow_left = Strip(*narrow, 5);
  const auto narrow_right = Strip(*narrow, -5);
  ASSERT_TRUE(narrow_left && narrow_right);

  Run("showTab('help');");
  const auto wide = ScreenRectOf("#question_ie");
  ASSERT_TRUE(wide.has_value());
  ASSERT_GT(wide->width, narrow->width);
  ASSERT_EQ(wide->height, narrow->height);
  const auto wide_left = Strip(*wide, 5);
  const auto wide_right = Strip(*wide, -5);
  ASSERT_TRUE(wide_left && wide_right);
  EXPECT_TRUE(PngMatches(*wide_left, *narrow_left, 0)) << "the left end is not filled";
  EXPECT_TRUE(PngMatches(*wide_right, *narrow_right, 0)) << "the right end is not filled";
}

}  // namespace
}  // namespace Zerapet::Testing
