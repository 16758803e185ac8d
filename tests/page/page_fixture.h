// Runs the real page in a real WebKitGTK view (offscreen, on a private Xvfb)
// with a scripted window.external, and evaluates script in it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace Zerapet::Tests {

// The page's settings and command answers before it starts, as script run at
// document start after the fake window.external exists (window.__fake).
struct PageScenario {
  std::string settings = "{IsFirstTime: false, other: 1}";
  // Statements run after the default answers are set; may change F.answers.
  std::string answers;
};

class PageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();

  // Loads the page with the scenario and waits for it to finish loading.
  void Load(const PageScenario& scenario = {});

  // Runs a function body in the page; answers JSON.stringify of its return
  // value, or "undefined". A script error fails the test.
  std::string Run(std::string_view body);

  // Runs a JS expression and answers its value as text (String(value)).
  std::string Text(std::string_view expression);

  // Waits until the JS expression is true; false after timeout_ms.
  bool WaitFor(std::string_view expression, int timeout_ms = 10000);

  // Waits for the full check to finish ("检测完成") and the queue to be idle.
  bool WaitForCheckDone();

 private:
  struct ObjectUnref {
    void operator()(void* object) const;
  };
  struct WidgetDestroy {
    void operator()(GtkWidget* widget) const;
  };

  std::string Evaluate(const std::string& script);

  // Declared so that the window (and its view) goes first.
  std::unique_ptr<WebKitWebContext, ObjectUnref> context_;
  std::unique_ptr<WebKitUserContentManager, ObjectUnref> content_manager_;
  std::unique_ptr<GtkWidget, WidgetDestroy> window_;
  WebKitWebView* view_ = nullptr;  // owned by window_
};

}  // namespace Zerapet::Tests
