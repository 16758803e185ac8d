// An optional watch for the moment the page first shows a given state, for
// start-up measurements: when a watch is set, every dialog made afterwards
// injects a small script that waits until an element's text reads the given
// text (or, with no element, until the page has loaded), lets the next frame
// be drawn, and then tells the window. Nothing is injected without a watch.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Zerapet::Platform {
class WebViewWindow;
}

namespace Zerapet::UI {

struct PageReadyWatch {
  // The element (by id) whose text is awaited, and that text; an empty id
  // waits for the page's load event instead.
  std::string element_id;
  std::string text;
  // Called once per process on the UI thread, after the frame that shows it.
  std::function<void()> on_ready;
};

// The script message handler the watch posts to.
inline constexpr std::string_view kPageReadyHandler = "vlmready";

// Before the first dialog, on the UI thread.
void SetPageReadyWatch(PageReadyWatch watch);

// Used by the dialog: injects the watch's script and handler into `window`
// when a watch is set; then hands the handler's messages to OnPageReady.
void InstallPageReadyWatch(Platform::WebViewWindow& window);
void OnPageReady();

// The script injected for `watch` (exposed for inspection).
std::string PageReadyScript(const PageReadyWatch& watch);

}  // namespace Zerapet::UI
