/*
 * Keeps one process-wide watch and turns it into a script for the page. SetPageReadyWatch has to
 * run before InstallPageReadyWatch, which otherwise does nothing. The script posts to the handler,
 * and OnPageReady then runs the callback once, however many windows report.
 */
#include "ui/window/page_ready_watch.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "platform/webview/web_view_window.h"

namespace Zerapet::UI {
namespace {

struct WatchState {
  PageReadyWatch watch;
  bool reported = false;
};

std::optional<WatchState>& Watch() {
  static std::optional<WatchState> state;
  return state;
}

// A JSON string also serves as a JavaScript literal, so quotes and backslashes in the text cannot
// end it early. Invalid UTF-8 is replaced, where dump would throw by default.
std::string JsString(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// After the awaited state: one animation frame (its callbacks run before the
// frame is drawn), then a task, which runs once that frame has been drawn.
constexpr std::string_view kScriptBody = R"JS(
  var done = false;
  function report() {
    if (done) return;
    done = true;
    requestAnimationFrame(function () {
      setTimeout(function () {
        var handlers = window.webkit && window.webkit.messageHandlers;
        if (handlers && handlers.vlmready) handlers.vlmready.postMessage('ready');
      }, 0);
    });
  }
  if (!id) {
    window.addEventListener('load', report);
    return;
  }
  function shown() {
    var element = document.getElementById(id);
    return element !== null && element.textContent === text;
  }
  var observer = new MutationObserver(function () {
    if (!shown()) return;
    observer.disconnect();
    report();
  });
  observer.observe(document, {childList: true, subtree: true, characterData: true});
})();
)JS";

}  // namespace

// Replacing the watch also clears the reported flag, so the new callback can run even after an
// earlier one has.
void SetPageReadyWatch(PageReadyWatch watch) { Watch() = WatchState{std::move(watch), false}; }

std::string PageReadyScript(const PageReadyWatch& watch) {
  // Opens the function that kScriptBody closes, and declares the id and text it reads.
  return "(function () {\n  'use strict';\n  var id = " + JsString(watch.element_id) +
         ", text = " + JsString(watch.text) + ";" + std::string(kScriptBody);
}

void InstallPageReadyWatch(Platform::WebViewWindow& window) {
  const auto& state = Watch();
  if (!state) return;
  window.AddScriptMessageHandler(std::string(kPageReadyHandler));
  window.AddUserScript(PageReadyScript(state->watch), {"res:///*", "file:///*"});
}

void OnPageReady() {
  auto& state = Watch();
  if (!state || state->reported) return;
  // Set before the call, so a callback that leads back here returns early.
  state->reported = true;
  if (state->watch.on_ready) state->watch.on_ready();
}

}  // namespace Zerapet::UI
