// A key user's rows: with "other" 2 and a key type, the page's full check shows the two
// controls, that generation's driver and the key certificate's row (item_4), and keeps the
// other generation's driver hidden. `vlmctl check` lists the same rows with the same texts.
// No key is plugged in, so the certificate row shows the key library's own text.
#include <string>

#include "tests/e2e/fixture.h"
#include "tests/e2e/page_rows.h"

namespace Zerapet::Testing {
namespace {

struct KeyUserCase {
  const char* key_type;
  const char* user_type;   // as the page saves it when such a key is plugged
  const char* driver_row;  // the generation's driver row, shown
  const char* hidden_row;  // the other generation's, hidden
};

void PrintTo(const KeyUserCase& c, std::ostream* out) { *out << c.key_type; }

class KeyUserRowsTest : public AssistantTest, public ::testing::WithParamInterface<KeyUserCase> {};

TEST_P(KeyUserRowsTest, PageShowsTheRowsVlmctlLists) {
  const KeyUserCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(SetSetting("IsFirstTime", "REG_DWORD", "0"));
  ASSERT_NO_FATAL_FAILURE(SetSetting("other", "REG_DWORD", "2"));
  ASSERT_NO_FATAL_FAILURE(SetSetting("KeyType", "REG_SZ", c.key_type));
  ASSERT_NO_FATAL_FAILURE(SetSetting("UserType", "REG_SZ", c.user_type));
  ASSERT_NO_FATAL_FAILURE(StartSession());
  ASSERT_TRUE(WaitForCheckEnd()) << "status: " << TextOf("status_check");
  LetQuietPeriodPass();

  const CheckedRows shown = ShownCheckRows(session());
  for (const char* row : {"item_0", "item_1", c.driver_row, "item_4"}) {
    EXPECT_EQ(shown.count(row), 1U) << row;
  }
  EXPECT_EQ(shown.count(c.hidden_row), 0U);
  ASSERT_EQ(shown.count("item_4"), 1U);
  EXPECT_EQ(shown.at("item_4"), (CheckedRow{"未检测到USB-Key", false}));
  EXPECT_EQ(shown.at(c.driver_row), (CheckedRow{"未安装", false}));
  EXPECT_EQ(shown, HeadlessCheckRows(Root()));
}

INSTANTIATE_TEST_SUITE_P(KeyTypes, KeyUserRowsTest,
                         ::testing::Values(KeyUserCase{"wdc_key", "qzkey", "item_2", "item_3"},
                                           KeyUserCase{"wdc_Yjkey", "lgkey", "item_3", "item_2"}),
                         [](const auto& each) { return std::string(each.param.key_type); });

}  // namespace
}  // namespace Zerapet::Testing
