// The rows of the page's results list after a full check, and the same rows as
// `vlmctl check --json` reports them, in one form so that the two can be compared; and
// scripts that record what the page shows while a check, repair or installation runs.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "tests/support/gui/webdriver_session.h"

namespace Zerapet::Testing {

// Records every setProgress call the page receives, in order.
inline constexpr const char* kRecordProgress =
    "window.e2eProgress = [];"
    "var shown = window.setProgress;"
    "window.setProgress = function (progress, index, status) {"
    "  e2eProgress.push([progress, index, status]);"
    "  return shown.apply(this, arguments);"
    "};";

// Records every text status_check shows from now on.
inline constexpr const char* kRecordStatus =
    "window.e2eStatus = [];"
    "var status = document.getElementById('status_check');"
    "new MutationObserver(function () { e2eStatus.push(status.textContent); })"
    "    .observe(status, {childList: true, characterData: true, subtree: true});";

// The page's checked rows as a jQuery set: the visible rows of the named checks and of the
// items that no longer show "未检测".
inline constexpr const char* kCheckedRowsQuery =
    "jQuery('p[id^=item_]:visible').filter(function () {"
    "  return /^item_([0-9]+|registry|host|cfca|connection|dns|url|level|trust|home_page|"
    "compatibility|antisoftware)$/.test(this.id) &&"
    "         jQuery(this).children('.span2').text() !== '未检测';"
    "})";

// A checked row: the text its state shows and whether it passed.
struct CheckedRow {
  std::string text;
  bool passed = false;
  bool operator==(const CheckedRow&) const = default;
};

void PrintTo(const CheckedRow& row, std::ostream* out);

// By the page's row id ("item_registry", "item_0", "item_4" ...).
using CheckedRows = std::map<std::string, CheckedRow>;

// Every visible row of the results list that shows an answer: the named checks' rows and
// the item rows (item_4 is the key certificate's), not those still "未检测" (the page
// shows its two control rows also when the document has no such item). A row passes when
// it shows "right"; the anti-virus row, which shows a text and no verdict, passes unless
// it shows "wrong".
CheckedRows ShownCheckRows(WebDriverSession& session);

// `vlmctl check --json` on the root with its own document, by page row id ("item N" is
// item_N, "certificate" item_4), but for rows whose check answered nothing ("未检测", as
// the page leaves them). Empty, with a failure, when vlmctl answers no rows.
CheckedRows HeadlessCheckRows(const std::string& root);

}  // namespace Zerapet::Testing
