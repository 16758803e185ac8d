// The page's own floor for its full check of a document: how many of its steps pause, and
// for how long.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Zerapet::Bench {

// The page's full check runs stepCount() = NAMED_CHECKS.length + g_items.length steps, one
// after the other. A step that runs a check waits for its answer and then STEP_DELAY_MS
// before the next step starts (nextStepSoon), the last one too before endCheck shows
// "检测完成". An item the page does not check for this user (a key driver while the user
// has no key: "other" 1) goes on to the next step at once, without a pause. So the floor
// is (named checks + items checked) × STEP_DELAY_MS; the named checks and the pause are
// read from the page's script, the items from the document through the engine's parser.
struct PageFloor {
  // The steps that pause, in the page's order: the argument of their "do_check" (a named
  // check's type, or an item's page index) as JSON text.
  std::vector<std::string> steps;
  int named_checks = 0;
  int items = 0;          // every item of the document: g_items
  int items_checked = 0;  // the items the page checks for a user without a key
  int step_delay_ms = 0;

  int paused_steps() const { return named_checks + items_checked; }
  double ms() const { return static_cast<double>(paused_steps() * step_delay_ms); }
};

// `page_script`: the page's zerapet.js; `document`: the configuration document's file.
// Nothing when either cannot be read as expected.
std::optional<PageFloor> CountFloor(const std::string& page_script, const std::string& document);

}  // namespace Zerapet::Bench
