#include "app/command_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/utf.h"

namespace Zerapet::App {
namespace {

using Listing = std::vector<std::pair<std::int32_t, std::u16string>>;

const Listing kExpectedCommands = {
    {1, u"get_config"},
    {2, u"save_settings"},
    {3, u"load_settings"},
    {4, u"messagebox"},
    {5, u"open_ie"},
    {6, u"get_data"},
    {7, u"is_key_connect"},
    {8, u"do_check"},
    {9, u"do_fix"},
    {10, u"do_install"},
    {11, u"get_version"},
    {12, u"debug_print"},
    {13, u"delay_ms"},
    {14, u"call_js"},
    {15, u"do_extra_startup"},
    {16, u"check_update"},
    {17, u"update_key_info"},
    {18, u"log"},
    {19, u"shut_down"},
    {20, u"minimize"},
    {22, u"is_specific_key_connect"},
    {25, u"open_log"},
    {26, u"is_config_loaded"},
    {27, u"get_public_ip"},
    {28, u"open_security_center"},
    {29, u"open_firewall"},
    {30, u"get_ie_security_level"},
    {31, u"reset_ie_security_level"},
    {32, u"check_ie_home_page"},
    {33, u"get_pc_user"},
    {34, u"get_pc_ip"},
    {35, u"get_pc_mask"},
    {36, u"get_qz_endtime"},
    {37, u"get_lg_endtime"},
};

TEST(CommandTableTest, HoldsExactlyTheThirtyFourCommands) {
  const CommandTable table;
  EXPECT_EQ(table.ById(), kExpectedCommands);
  for (const auto& [id, name] : kExpectedCommands) {
    EXPECT_EQ(table.Find(name), id);
    EXPECT_TRUE(table.HasId(id));
  }
}

TEST(CommandTableTest, EntriesAreOrderedByName) {
  const CommandTable table;
  ASSERT_EQ(table.entries().size(), 34U);
  EXPECT_EQ(table.entries().begin()->first, u"call_js");
  EXPECT_EQ(table.entries().rbegin()->first, u"update_key_info");
}

TEST(CommandTableTest, IdsWithoutACommand) {
  const CommandTable table;
  for (const std::int32_t id : {-2, -1, 0, 21, 23, 24, 38, 1000}) {
    EXPECT_FALSE(table.HasId(id)) << id;
  }
}

TEST(CommandTableTest, LookupIsExactAndCaseSensitive) {
  const CommandTable table;
  for (const std::u16string name : {u"MESSAGEBOX", u"Messagebox", u"messagebox ", u" messagebox",
                                    u"message_box", u"", u"ui_notify", u"4"}) {
    EXPECT_EQ(table.Find(name), command_id::kNone) << Utf16ToUtf8(name);
  }
}

}  // namespace
}  // namespace Zerapet::App
