// The harness's WebDriver client, xdotool input and screenshots against the bare window
// started by WebKitWebDriver.
#include "tests/support/gui/webdriver_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/gui_harness/bare_window_path.h"
#include "tests/support/gui/png.h"
#include "tests/support/gui/screenshot.h"
#include "tests/support/gui/x_display.h"
#include "tests/support/gui/x_input.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

using std::chrono::milliseconds;

// Options that make the driver start the bare window on the given display. Compositing is off
// unless asked for, since only the screenshot tests need it.
WebDriverOptions BareWindowOptions(const XDisplay& display,
                                   Compositing compositing = Compositing::kOff) {
  WebDriverOptions options;
  // BareWindowPath may return a bare relative name. Making it absolute ties it to the test's own
  // working directory, whatever directory the driver later starts it from.
  options.binary = std::filesystem::absolute(BareWindowPath()).string();
  options.environment = display.ProgramEnvironment(compositing);
  return options;
}

// One session of the bare window for all tests of a suite.
template <Compositing kCompositing>
class BareWindowSession : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. Without a display no session is made and the pointer
  // stays null, which SetUp then reports as a failure of each test.
  static void SetUpTestSuite() {
    if (SharedXDisplay().ok()) {
      session_ =
          std::make_unique<WebDriverSession>(BareWindowOptions(SharedXDisplay(), kCompositing));
    }
  }
  // Ends the session with the suite rather than at program exit, when static objects are
  // destroyed.
  static void TearDownTestSuite() { session_.reset(); }

  // The checks build on each other: a display, then a session on it, then a fully loaded page. A
  // fatal failure here makes gtest skip the test body, so the bodies can use session() without
  // checking it again.
  void SetUp() override {
    ASSERT_TRUE(SharedXDisplay().ok()) << SharedXDisplay().error();
    // The pointer is tested before ok() and again before error(), because it is null when the
    // display did not start.
    ASSERT_TRUE(session_ && session_->ok()) << (session_ ? session_->error() : "");
    ASSERT_TRUE(
        session().WaitUntil("return document.readyState === 'complete'", milliseconds(20000)));
  }

  // Valid only once SetUp has passed, as the pointer is not checked here.
  WebDriverSession& session() { return *session_; }
  XInput input_{SharedXDisplay().name()};

  // The program's window, found through its pid.
  XWindowId ProgramWindow() {
    // ASSERT macros need a function returning void, so failures are recorded with EXPECT and the
    // function still returns. The caller then gets window 0 and carries on in a test that has
    // already failed.
    const int pid = session().ProgramPid();
    EXPECT_GT(pid, 0);
    const auto window = input_.WaitForWindowOfPid(pid, milliseconds(10000));
    EXPECT_TRUE(window.has_value());
    return window.value_or(0);
  }

  // Each instantiation of the template has its own copy, so the suites with and without
  // compositing never share a session. Within a suite the page keeps its state from one test to
  // the next, whatever order they run in.
  static inline std::unique_ptr<WebDriverSession> session_;
};

using BareWindowSessionTest = BareWindowSession<Compositing::kOff>;
// WebDriver screenshots need compositing.
using BareWindowScreenshotTest = BareWindowSession<Compositing::kOn>;

TEST_F(BareWindowSessionTest, TitleAndAddressOfThePage) {
  EXPECT_EQ(session().Title().value, "Bare window");
  EXPECT_EQ(session().Url().value, "bare:///index.html");
}

TEST_F(BareWindowSessionTest, ExecutesScriptsSynchronouslyAndAsynchronously) {
  // Values in the braces reach the script as its arguments array: 6 * 7 gives 42.
  EXPECT_EQ(session().Execute("return arguments[0] * 7;", {6}).value, Json(42));
  EXPECT_EQ(session().Execute("return {a: [1, 'two']};").value, Json({{"a", {1, "two"}}}));
  // WebDriver appends a callback as the last script argument. The result is what the script passes
  // to it, here about 10 ms after the script itself has returned.
  const auto later = session().ExecuteAsync(
      "var done = arguments[arguments.length - 1];"
      "setTimeout(function () { done(document.title); }, 10);");
  EXPECT_EQ(later.value, Json("Bare window"));

  const auto thrown = session().Execute("throw new Error('broken on purpose');");
  EXPECT_FALSE(thrown.ok());
  EXPECT_NE(thrown.error.find("broken on purpose"), std::string::npos) << thrown.error;
}

TEST_F(BareWindowSessionTest, WaitUntilSeesALaterChangeAndGivesUpAtTheDeadline) {
  // The script only sets a timer and returns at once, so the attribute is still undefined when the
  // waiting starts and turns truthy some 200 ms later.
  ASSERT_TRUE(
      session().Execute("setTimeout(function () { document.body.dataset.late = 'yes'; }, 200);"));
  const auto seen = session().WaitUntil("return document.body.dataset.late;", milliseconds(5000));
  EXPECT_EQ(seen.value, Json("yes"));
  const auto never = session().WaitUntil("return false;", milliseconds(200));
  EXPECT_FALSE(never.ok());
  // The error tells the last value seen, which separates a condition that never came true from a
  // script that failed.
  EXPECT_NE(never.error.find("still false"), std::string::npos);
}

TEST_F(BareWindowSessionTest, FindsClicksAndReadsElements) {
  const auto button = session().FindElement("#button");
  ASSERT_TRUE(button) << button.error;
  const auto clicks = session().FindElement("#clicks");
  ASSERT_TRUE(clicks) << clicks.error;
  // The page counts clicks for the whole session, so the test compares with the count before its
  // own click instead of expecting 1. An empty text counts as 0.
  const std::string before = session().ElementText(*clicks).value.value_or("");

  ASSERT_TRUE(session().Click(*button));
  EXPECT_EQ(session().ElementText(*clicks).value,
            std::to_string(std::stoi(before.empty() ? "0" : before) + 1));

  EXPECT_EQ(session().ElementAttribute(*button, "type").value, Json("button"));
  // A missing attribute is a successful answer holding null, unlike a missing element, which is an
  // error.
  EXPECT_EQ(session().ElementAttribute(*button, "no-such-attribute").value, Json(nullptr));
  EXPECT_EQ(session().ElementProperty(*clicks, "id").value, Json("clicks"));
  EXPECT_EQ(session().IsDisplayed(*button).value, true);
  const auto rect = session().ElementRect(*button);
  ASSERT_TRUE(rect) << rect.error;
  EXPECT_EQ(rect->width, 120);
  EXPECT_EQ(rect->height, 36);

  const auto paragraphs = session().FindElements("#content p");
  ASSERT_TRUE(paragraphs) << paragraphs.error;
  EXPECT_EQ(paragraphs->size(), 4u);
  // Looking for several elements and finding none gives an empty list, not an error.
  EXPECT_EQ(session().FindElements(".none")->size(), 0u);
}

TEST_F(BareWindowSessionTest, MissingElementIsAnErrorValue) {
  const auto missing = session().FindElement("#nothing-here");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("no such element"), std::string::npos) << missing.error;
  const auto stale = session().ElementText("not-an-element-reference");
  EXPECT_FALSE(stale.ok());
}

TEST_F(BareWindowScreenshotTest, ScreenshotIsAPngOfTheWindowSize) {
  const auto window = session().WindowRect();
  ASSERT_TRUE(window) << window.error;
  EXPECT_EQ(window->width, 830);
  EXPECT_EQ(window->height, 565);

  const auto picture = session().Screenshot();
  ASSERT_TRUE(picture) << picture.error;
  // The size comes from the PNG header itself, so this checks the picture and not just what the
  // driver says about the window.
  const auto size = ReadPngSize(*picture);
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 830);
  EXPECT_EQ(size->height, 565);
}

TEST_F(BareWindowScreenshotTest, ScreenCaptureOfTheWindowMatchesTheScreenshot) {
  // This test compares two independent paths to the same pixels: the engine's own screenshot and a
  // capture of the X screen at the window's place.
  const XWindowId window = ProgramWindow();
  const auto geometry = input_.WindowGeometry(window);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_EQ(geometry->width, 830);
  EXPECT_EQ(geometry->height, 565);
  // The same state on both pictures: nothing may change between them.
  ASSERT_TRUE(session().Execute("document.activeElement.blur(); return true;"));

  const auto engine_picture = session().Screenshot();
  ASSERT_TRUE(engine_picture) << engine_picture.error;
  const auto screen_picture = CaptureScreenRegion(SharedXDisplay().name(), *geometry);
  ASSERT_TRUE(screen_picture.has_value());
  const PngComparison same = ComparePng(*screen_picture, *engine_picture);
  ASSERT_TRUE(same.compared) << same.error;
  EXPECT_TRUE(same.same_size);
  // One percent of the window: 830 * 565 is 468950 pixels, so up to 4689 may differ.
  EXPECT_LE(same.differing_pixels, 830 * 565 / 100);  // text anti-aliasing may differ

  // The top left corner of the screen shows the bare root window, not the page.
  ScreenRect corner = *geometry;
  // Only the position changes. The size stays that of the window, so the comparison below is about
  // content and not about dimensions.
  corner.y = 0;
  corner.x = 0;
  const auto elsewhere = CaptureScreenRegion(SharedXDisplay().name(), corner);
  ASSERT_TRUE(elsewhere.has_value());
  EXPECT_FALSE(PngMatches(*elsewhere, *engine_picture, 830 * 565 / 100));
  // More than half must differ, not all, because the two regions overlap. With the window centred
  // at 225,229 on a 1280x1024 screen, the corner region still covers 605x336 of its pixels, about
  // 43 percent.
  EXPECT_GT(ComparePng(*elsewhere, *engine_picture).differing_pixels, 830 * 565 / 2);
}

TEST_F(BareWindowSessionTest, RealKeyPressesReachThePage) {
  // Keys logged earlier in the shared session would otherwise count towards the five entries
  // awaited below.
  ASSERT_TRUE(session().Execute("document.getElementById('keys').textContent = ''; return 1;"));
  // Four key arguments make five entries, since shift+y is logged as Shift and then Y.
  ASSERT_TRUE(input_.KeyToWindow(ProgramWindow(), {"x", "shift+y", "Return", "F1"}));
  // Key events arrive one by one. The script returns an empty, and so false, string until five
  // entries are there, which keeps the waiting going and avoids comparing a half-filled log.
  const auto keys = session().WaitUntil(
      "var t = document.getElementById('keys').textContent;"
      "return t.split(' ').length >= 5 ? t : '';",
      milliseconds(5000));
  EXPECT_EQ(keys.value, Json("x Shift Y Enter F1"));
}

TEST_F(BareWindowSessionTest, RealMouseDragReachesThePageAtTheRightPlaces) {
  const XWindowId window = ProgramWindow();
  const auto geometry = input_.WindowGeometry(window);
  ASSERT_TRUE(geometry.has_value());
  // X input takes screen coordinates, so the window's origin is added. The page reports positions
  // inside itself and should see 300,200 and 420,260 again.
  ASSERT_TRUE(
      input_.Drag(geometry->x + 300, geometry->y + 200, geometry->x + 420, geometry->y + 260));
  // The text is returned only once the release has been logged, so the comparison never sees a
  // drag under way.
  const auto mouse = session().WaitUntil(
      "var t = document.getElementById('mouse').textContent;"
      "return t.indexOf(' up ') > 0 ? t : '';",
      milliseconds(5000));
  EXPECT_EQ(mouse.value, Json("down 300,200 up 420,260"));
}

TEST(WebDriverSessionLifetimeTest, DeletingTheSessionEndsTheProgram) {
  ASSERT_TRUE(SharedXDisplay().ok()) << SharedXDisplay().error();
  // A session of its own, because this test ends it and the shared one must stay usable for the
  // other tests.
  WebDriverSession session(BareWindowOptions(SharedXDisplay()));
  ASSERT_TRUE(session.ok()) << session.error();
  // The pid has to be read while the session lives; afterwards /proc is the only witness.
  const int program = session.ProgramPid();
  ASSERT_GT(program, 0);
  const std::filesystem::path program_entry = "/proc/" + std::to_string(program);
  ASSERT_TRUE(std::filesystem::exists(program_entry));

  EXPECT_TRUE(session.DeleteSession());
  // The program may take a moment to go after the session is deleted, so its /proc entry is polled
  // rather than checked once.
  EXPECT_TRUE(
      WaitUntil([&] { return !std::filesystem::exists(program_entry); }, milliseconds(10000)));
  // Commands after the end are error values, not crashes.
  EXPECT_FALSE(session.Title().ok());
  EXPECT_FALSE(session.DeleteSession().ok());
}

TEST(WebDriverSessionLifetimeTest, AProgramThatIsNoBrowserGivesAnErrorValue) {
  ASSERT_TRUE(SharedXDisplay().ok()) << SharedXDisplay().error();
  WebDriverOptions options = BareWindowOptions(SharedXDisplay());
  // This program exits at once with a failure status and never speaks to the driver.
  options.binary = "/bin/false";
  options.start_deadline = milliseconds(3000);
  WebDriverSession session(options);
  EXPECT_FALSE(session.ok());
  EXPECT_FALSE(session.error().empty());
  EXPECT_FALSE(session.Execute("return 1;").ok());
}

TEST(WebDriverSessionLifetimeTest, AProgramThatNeverAnswersIsReportedWithWhatItWasDoing) {
  ASSERT_TRUE(SharedXDisplay().ok()) << SharedXDisplay().error();
  TempDir temp;
  const auto program = temp / "silent-browser";
  // With exec the sleep replaces the shell and keeps its pid, so the process appears under the
  // name sleep. It lasts 30 seconds, well past the 3-second start deadline.
  WriteFile(program, "#!/bin/sh\nexec sleep 30\n");
  // The script needs its execute permission, or it could not be started at all and the test would
  // meet a different error.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  WebDriverOptions options = BareWindowOptions(SharedXDisplay());
  options.binary = program.string();
  options.start_deadline = milliseconds(3000);
  WebDriverSession session(options);
  EXPECT_FALSE(session.ok());
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(session.error().rfind("session request failed: ", 0), 0U) << session.error();
  // The program still waiting, as /proc shows it: "<pid> sleep S <wait channel>".
  EXPECT_NE(session.error().find(" sleep S "), std::string::npos) << session.error();
}

}  // namespace
}  // namespace Zerapet::Testing
