// A key user's rows: with "other" 2 and a key type, the page's full check shows the two
// controls, that generation's driver and the key certificate's row (item_4), and keeps the
// other generation's driver hidden. `vlmctl check` lists the same rows with the same texts.
// No key is plugged in, so the certificate row shows the key library's own text. A document
// without items runs no item step: the certificate's row stays hidden, and vlmctl lists none.
#include <string>
#include <vector>

#include "tests/e2e/fixture.h"
#include "tests/e2e/page_rows.h"
#include "tests/support/run_process.h"

namespace Zerapet::Testing {
namespace {

struct KeyUserCase {
  const char* name;
  const char* key_type;
  const char* user_type;  // as the page saves it when such a key is plugged
  // The document's items: the demo document's (two controls, both drivers) or none.
  bool items;
  std::vector<std::string> shown;   // item rows shown, the certificate's (item_4) included
  std::vector<std::string> hidden;  // item rows kept hidden
};

void PrintTo(const KeyUserCase& c, std::ostream* out) { *out << c.name; }

class KeyUserRowsTest : public AssistantTest, public ::testing::WithParamInterface<KeyUserCase> {};

TEST_P(KeyUserRowsTest, PageShowsTheRowsVlmctlLists) {
  const KeyUserCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(SetSetting("IsFirstTime", "REG_DWORD", "0"));
  ASSERT_NO_FATAL_FAILURE(SetSetting("other", "REG_DWORD", "2"));
  ASSERT_NO_FATAL_FAILURE(SetSetting("KeyType", "REG_SZ", c.key_type));
  ASSERT_NO_FATAL_FAILURE(SetSetting("UserType", "REG_SZ", c.user_type));
  if (!c.items) {
    WriteFile(temp_ / "no-items.xml", "<checkitems><config type=\"cfca\"/></checkitems>\n");
    ASSERT_NO_FATAL_FAILURE(SetSetting("ConfigUrl", "REG_SZ", (temp_ / "no-items.xml").string()));
  }
  ASSERT_NO_FATAL_FAILURE(StartSession());
  ASSERT_TRUE(WaitForCheckEnd()) << "status: " << TextOf("status_check");
  LetQuietPeriodPass();

  const CheckedRows shown = ShownCheckRows(session());
  for (const std::string& row : c.shown) EXPECT_EQ(shown.count(row), 1U) << row;
  for (const std::string& row : c.hidden) EXPECT_EQ(shown.count(row), 0U) << row;
  if (shown.count("item_4") != 0) {
    EXPECT_EQ(shown.at("item_4"), (CheckedRow{"未检测到USB-Key", false}));
  }
  EXPECT_EQ(shown, HeadlessCheckRows(Root()));
}

INSTANTIATE_TEST_SUITE_P(
    KeyTypes, KeyUserRowsTest,
    ::testing::Values(
        KeyUserCase{"wdc_key",
                    "wdc_key",
                    "qzkey",
                    true,
                    {"item_0", "item_1", "item_2", "item_4"},
                    {"item_3"}},
        KeyUserCase{"wdc_Yjkey",
                    "wdc_Yjkey",
                    "lgkey",
                    true,
                    {"item_0", "item_1", "item_3", "item_4"},
                    {"item_2"}},
        // No item step runs: the key rows, the certificate's too, stay hidden.
        KeyUserCase{"no_items", "wdc_key", "qzkey", false, {}, {"item_2", "item_3", "item_4"}}),
    [](const auto& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace Zerapet::Testing
