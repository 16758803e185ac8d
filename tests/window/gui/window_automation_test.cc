// A WebDriver session drives a dialog made with automation enabled: the
// session gets the dialog's own view, whose page has window.external.
#include <gtest/gtest.h>

#include "tests/support/gui/webdriver_session.h"
#include "tests/support/gui/x_display.h"

namespace Zerapet::Testing {
namespace {

TEST(WindowAutomationTest, WebDriverDrivesTheDialogsOwnView) {
  XDisplay& display = SharedXDisplay();
  ASSERT_TRUE(display.ok()) << display.error();
  WebDriverOptions options;
  options.binary = VLM_AUTOMATION_HOST;
  options.environment = {{"DISPLAY", display.name()},
                         {"GDK_BACKEND", "x11"},
                         {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                         {"NO_AT_BRIDGE", "1"}};
  WebDriverSession session(options);
  ASSERT_TRUE(session.ok()) << session.error();
  const auto href = session.Execute("return location.href;");
  ASSERT_TRUE(href) << href.error;
  EXPECT_EQ(*href, "res:///129");
  const auto echoed =
      session.Execute("return window.external.callc('echo', 'through the bridge');");
  ASSERT_TRUE(echoed) << echoed.error;
  EXPECT_EQ(*echoed, "through the bridge");
}

}  // namespace
}  // namespace Zerapet::Testing
