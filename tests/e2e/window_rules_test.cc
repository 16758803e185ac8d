// The window's rules under real X input: links, the key filter, the context menu and
// moving the window by its page.
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"

namespace Zerapet::Testing {
namespace {

class WindowRulesTest : public AssistantTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AssistantTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(PresetOtherUser());
    ASSERT_NO_FATAL_FAILURE(StartSession());
    ASSERT_TRUE(WaitForCheckEnd()) << "status: " << TextOf("status_check");
    const Json address = Run("window.e2eMarker = 'alive'; return location.href;");
    ASSERT_TRUE(address.is_string());
    address_ = address.get<std::string>();
  }

  // The page has neither reloaded nor gone elsewhere.
  void ExpectSamePage() {
    EXPECT_EQ(Run("return typeof e2eMarker === 'undefined' ? 'reloaded' : e2eMarker;"), "alive");
    EXPECT_EQ(Run("return location.href;"), address_);
    EXPECT_EQ(input_.WindowCountOfPid(program_pid()), 1);
  }

  // Adds a link with its own id (so that pressing it does not move the window) on top of
  // the page.
  void AddLink(const std::string& id, const std::string& href, const std::string& target) {
    Run("var a = document.createElement('a'); a.id = arguments[0]; a.href = arguments[1];"
        "if (arguments[2]) a.target = arguments[2];"
        "a.textContent = 'e2e link';"
        "a.style.cssText = 'position:fixed;left:40px;top:120px;z-index:9999;padding:8px;"
        "                   background:#fff;font-size:20px';"
        "document.body.appendChild(a);",
        Json::array({id, href, target}));
  }

  std::string address_;
};

TEST_F(WindowRulesTest, HashLinkChangesNothing) {
  AddLink("e2e_hash", "#", "");
  Run("window.e2eClicks = 0;"
      "document.getElementById('e2e_hash').addEventListener('click', function () {"
      "  e2eClicks++; });");
  ASSERT_TRUE(ClickForReal("#e2e_hash"));
  ASSERT_TRUE(WaitFor("return e2eClicks === 1;")) << "the click did not reach the link";
  LetQuietPeriodPass();
  ExpectSamePage();
  EXPECT_EQ(OpenedAddresses(), "");
}

TEST_F(WindowRulesTest, NewWindowLinkOpensInTheBrowserAndLeavesTheWindow) {
  const std::string target = "https://ebank.velmorabank.com.cn/e2e-new-window";
  AddLink("e2e_blank", target, "_blank");
  ASSERT_TRUE(ClickForReal("#e2e_blank"));
  ASSERT_TRUE(WaitUntil([&] { return !OpenedAddresses().empty(); }, kDeadline))
      << "nothing was opened";
  EXPECT_EQ(OpenedAddresses(), target + "\n");
  ExpectSamePage();
}

struct KeyCase {
  const char* stroke;  // xdotool notation
  friend void PrintTo(const KeyCase& key, std::ostream* out) { *out << key.stroke; }
};

class KeyFilterTest : public WindowRulesTest, public ::testing::WithParamInterface<KeyCase> {};

// A swallowed key never reaches the page (the modifier held with it may); Return, which does reach
// it, follows as a sentinel: once the page has seen Return, the key before it has been handled.
TEST_P(KeyFilterTest, SwallowedKeyChangesNothing) {
  Run("window.e2eKeys = [];"
      "document.addEventListener('keydown', function (e) {"
      "  if (['Control', 'Alt', 'Shift', 'Meta'].indexOf(e.key) < 0) e2eKeys.push(e.key);"
      "}, true);");
  ASSERT_TRUE(input_.KeyToWindow(window(), {GetParam().stroke, "Return"}));
  ASSERT_TRUE(WaitFor("return e2eKeys.indexOf('Enter') >= 0;"))
      << "keys seen: " << Run("return e2eKeys;").dump();
  LetQuietPeriodPass();
  EXPECT_EQ(Run("return e2eKeys;"), Json::array({"Enter"}));
  ExpectSamePage();
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyFilterTest,
                         ::testing::Values(KeyCase{"F5"}, KeyCase{"Escape"}, KeyCase{"ctrl+p"},
                                           KeyCase{"alt+Left"}),
                         [](const ::testing::TestParamInfo<KeyCase>& case_info) {
                           std::string name;
                           for (const char* c = case_info.param.stroke; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

TEST_F(WindowRulesTest, ReturnAndEscapeLeaveTheWindowOpen) {
  ASSERT_TRUE(input_.KeyToWindow(window(), {"Return", "Escape", "Return"}));
  LetQuietPeriodPass();
  ExpectSamePage();
  EXPECT_TRUE(input_.IsViewable(window()));
}

TEST_F(WindowRulesTest, ContextMenuOnlyOverSelectedText) {
  const auto windows_shown = [&] { return input_.WindowCountOfPid(program_pid()); };
  Run("window.e2eMenus = 0;"
      "document.addEventListener('contextmenu', function () { e2eMenus++; });");
  // The page's own text cannot be selected: a right-click there offers nothing.
  ASSERT_TRUE(ClickForReal("#item_user .span1", 3));
  ASSERT_TRUE(WaitFor("return e2eMenus === 1;")) << "the right-click did not reach the page";
  LetQuietPeriodPass();
  EXPECT_EQ(windows_shown(), 1) << "a menu over plain text";

  // Selected text offers its copy menu, which Escape closes.
  Run("var p = document.createElement('p'); p.id = 'e2e_text'; p.textContent = 'Selected text';"
      "p.style.cssText = 'position:fixed;left:40px;top:120px;z-index:9999;font-size:20px;"
      "                   background:#fff;-webkit-user-select:text;user-select:text';"
      "document.body.appendChild(p);"
      "var range = document.createRange(); range.selectNodeContents(p);"
      "window.getSelection().removeAllRanges(); window.getSelection().addRange(range);");
  ASSERT_TRUE(ClickForReal("#e2e_text", 3));
  ASSERT_TRUE(WaitUntil([&] { return windows_shown() > 1; }, kDeadline))
      << "no menu over selected text";
  ASSERT_TRUE(input_.Key({"Escape"}));
  EXPECT_TRUE(WaitUntil([&] { return windows_shown() == 1; }, kDeadline)) << "the menu stayed";
  ExpectSamePage();
}

TEST_F(WindowRulesTest, PressingThePageBackgroundMovesTheWindow) {
  const auto before = input_.WindowGeometry(window());
  ASSERT_TRUE(before.has_value());

  // The status text has its own id: pressing it selects, it does not move the window.
  const auto status = ScreenRectOf("#status_check");
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(input_.Drag(status->x + 4, status->y + status->height / 2, status->x + 84,
                          status->y + status->height / 2 + 50));
  LetQuietPeriodPass();
  EXPECT_EQ(input_.WindowGeometry(window()), before);

  // The title text has no id of its own: it is the page background.
  const auto title = ScreenRectOf(".top .title");
  ASSERT_TRUE(title.has_value());
  const int x = title->x + title->width / 2;
  const int y = title->y + title->height / 2;
  ASSERT_TRUE(input_.Drag(x, y, x + 80, y + 50));
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto now = input_.WindowGeometry(window());
        return now && now->x == before->x + 80 && now->y == before->y + 50;
      },
      kDeadline))
      << "the window did not follow the drag";
  const auto after = input_.WindowGeometry(window());
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->width, before->width);
  EXPECT_EQ(after->height, before->height);
}

}  // namespace
}  // namespace Zerapet::Testing
