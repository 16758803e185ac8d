/*
 * Brings the page's result rows and vlmctl's into one map keyed by page row id, so that a plain
 * comparison shows any difference. One side runs a script in the page, the other parses the
 * command's JSON and translates its row names. Either records a test failure and returns an empty
 * map when its answer is no array, so two empty maps can compare equal in a test that has already
 * failed.
 */
#include "tests/e2e/page_rows.h"

#include <gtest/gtest.h>

#include "tests/support/run_process.h"

namespace Zerapet::Testing {
namespace {

// Each checked row as [id, text, passed].
std::string ReadRowsScript() {
  std::string script = "return ";
  script += kCheckedRowsQuery;
  // jQuery's map flattens one level of a returned array; the double brackets keep each row
  // together.
  script +=
      ".map(function () {"
      "  var row = jQuery(this);"
      "  return [[this.id, row.children('.span2').text(),"
      "           row.hasClass('right') ||"
      "               (this.id === 'item_antisoftware' && !row.hasClass('wrong'))]];"
      "}).get();";
  return script;
}

// The page's row id of a vlmctl row name.
std::string PageRowId(const std::string& name) {
  // For example "item 12" becomes "item_12" and "dns" becomes "item_dns".
  if (name == "certificate") return "item_4";
  if (name.rfind("item ", 0) == 0) return "item_" + name.substr(5);
  return "item_" + name;
}

}  // namespace

void PrintTo(const CheckedRow& row, std::ostream* out) {
  *out << "{" << row.text << ", " << (row.passed ? "pass" : "FAIL") << "}";
}

CheckedRows ShownCheckRows(WebDriverSession& session) {
  CheckedRows rows;
  const auto shown = session.Execute(ReadRowsScript());
  EXPECT_TRUE(shown.ok() && shown->is_array()) << shown.error;
  if (!shown.ok() || !shown->is_array()) return rows;
  for (const Json& row : *shown) {
    rows[row[0].get<std::string>()] = {row[1].get<std::string>(), row[2].get<bool>()};
  }
  return rows;
}

CheckedRows HeadlessCheckRows(const std::string& root) {
  CheckedRows rows;
  const auto check = RunVlmctl({"--root", root, "check", "--json"});
  EXPECT_TRUE(check.exit_code == 0 || check.exit_code == 1) << check.err;
  const Json answer = Json::parse(check.out, nullptr, false);
  EXPECT_TRUE(answer.is_array()) << check.out;
  if (!answer.is_array()) return rows;
  for (const Json& row : answer) {
    if (row["text"] == "未检测") continue;
    rows[PageRowId(row["name"].get<std::string>())] = {row["text"].get<std::string>(),
                                                       row["passed"].get<bool>()};
  }
  return rows;
}

}  // namespace Zerapet::Testing
