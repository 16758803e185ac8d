// "is_key_connect" and "is_specific_key_connect" through the dispatcher, on
// a simulated USB tree: how the page's texts are read, and the answers.
#include "app/commands/key_commands.h"

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "tests/support/usb_test_bed.h"
#include "ukey/usb_id_text.h"

namespace Zerapet::Testing {
namespace {

using App::command_id::kIsKeyConnect;
using App::command_id::kIsSpecificKeyConnect;

TEST(UsbIdTextTest, ListsAreCutAtBarsAndCommasAndReadInHexadecimal) {
  using UKey::ParseUsbIdList;
  using List = std::vector<UKey::UsbId>;
  // The empty piece between the two commas is skipped, so four pieces give three identifiers.
  EXPECT_EQ(ParseUsbIdList(u"96e|0x0a12,,12"), (List{0x96E, 0xA12, 0x12}));
  EXPECT_EQ(ParseUsbIdList(u""), List{});
  EXPECT_EQ(ParseUsbIdList(u"|,|"), List{});
  EXPECT_EQ(ParseUsbIdList(u"096E0A12"), List{0x096E0A12});
  // A piece that is not empty yields a value even without a valid digit: "12g4" stops at the g and
  // gives 0x12, the other three give 0.
  EXPECT_EQ(ParseUsbIdList(u"12g4,0x,0xg,zz"), (List{0x12, 0, 0, 0}));
  EXPECT_EQ(ParseUsbIdList(u" 0XaB, -1,+10"), (List{0xAB, 0xFFFFFFFF, 0x10}));
  // Nine digits exceed 32 bits and are held at the maximum, the value that ffffffff reaches
  // exactly.
  EXPECT_EQ(ParseUsbIdList(u"123456789,ffffffff"), (List{0xFFFFFFFF, 0xFFFFFFFF}));
  // A space does not separate pieces; reading stops there and the 2 is lost.
  EXPECT_EQ(ParseUsbIdList(u"1 2"), List{1});
}

TEST(UsbIdTextTest, SingleIdentifiersTakeTheirBaseFromTheirPrefix) {
  struct Case {
    std::u16string_view text;
    UKey::UsbId value;
  };
  // 0x means hexadecimal, a leading 0 octal, anything else decimal, so "019" stops at the 9 and
  // gives 1. Unlike in lists, the range is that of a signed 32-bit number: 0xffffffff is held at
  // 0x7FFFFFFF and large negatives at 0x80000000.
  const Case cases[] = {
      {u"0x10", 16},
      {u"010", 8},
      {u"10", 10},
      {u"0X1ea8c001", 0x1EA8C001},
      {u"019", 1},
      {u"0", 0},
      {u"", 0},
      {u"key", 0},
      {u"  42", 42},
      {u"-1", 0xFFFFFFFF},
      {u"0xffffffff", 0x7FFFFFFF},
      {u"99999999999", 0x7FFFFFFF},
      {u"-99999999999", 0x80000000},
      {u"0x", 0},
      {u"12abc", 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UKey::ParseUsbIdNumber(c.text), c.value) << std::string(c.text.begin(), c.text.end());
  }
}

class KeyCommandsTest : public ::testing::Test {
 protected:
  // These adapters are never given identifiers, so the answers depend on the argument and the
  // simulated bus alone.
  KeyCommandsTest() { App::BindKeyCommands(bindings_, std::make_shared<UKey::KeyAdapters>()); }

  Variant Run(std::int32_t id, const Variant& a1) {
    return App::ExecuteCommand(table_, bindings_, nullptr, Variant::I4(id), a1, Variant(),
                               Variant(), Variant());
  }
  Variant Run(const char16_t* name, const char16_t* text) {
    return App::ExecuteCommand(table_, bindings_, nullptr, Variant::BStr(name), Variant::BStr(text),
                               Variant(), Variant(), Variant());
  }

  App::CommandTable table_;
  App::CommandBindings bindings_;
  UsbTestBed bed_;
};

TEST_F(KeyCommandsTest, AnswerWhetherTheNamedKeysAreAttached) {
  const auto root = bed_.AddController(1);
  const auto hub = bed_.AddHub(root, 1);
  // With vendor 0 the whole identifier equals the product, which lets short texts match.
  bed_.AddDevice(hub, 3, 0x0000, 0x0a12);  // answers to "0a12" and "0x0a12"
  bed_.AddDevice(root, 2, 0x0000, 0x0010);

  struct Case {
    const char16_t* command;
    const char16_t* text;
    bool attached;
  };
  // One match in a list is enough. The same text can differ by command: "10" is 0x10 in a list,
  // but decimal ten as a single identifier. 0x10000010 shares only its product half with the
  // attached 0x0010, so it is absent.
  const Case cases[] = {
      {u"is_key_connect", u"96e|0x0a12,,12", true},
      {u"is_key_connect", u"96e,,12", false},
      {u"is_key_connect", u"", false},
      {u"is_key_connect", u"10", true},
      {u"is_key_connect", u"0x10000010", false},
      {u"is_specific_key_connect", u"0x10", true},
      {u"is_specific_key_connect", u"020", true},  // octal 16
      {u"is_specific_key_connect", u"16", true},
      {u"is_specific_key_connect", u"10", false},
      {u"is_specific_key_connect", u"010", false},
      {u"is_specific_key_connect", u"2578", true},  // 0xa12
  };
  for (const auto& c : cases) {
    const Variant result = Run(c.command, c.text);
    ASSERT_EQ(result.type(), VariantType::kBool);
    EXPECT_EQ(result.boolean(), c.attached)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
}

TEST_F(KeyCommandsTest, AnythingButTextAnswersEmpty) {
  bed_.AddDevice(bed_.AddController(1), 1, 0, 0x10);
  // The number 16 equals the attached device's identifier, yet it is not converted; the same
  // identifier as text gets a real answer.
  for (const auto id : {kIsKeyConnect, kIsSpecificKeyConnect}) {
    EXPECT_EQ(Run(id, Variant::I4(16)).type(), VariantType::kEmpty);
    EXPECT_EQ(Run(id, Variant()).type(), VariantType::kEmpty);
    EXPECT_EQ(Run(id, Variant::Bool(true)).type(), VariantType::kEmpty);
    EXPECT_EQ(Run(id, Variant::BStr(u"0x10")).type(), VariantType::kBool);
  }
}

TEST_F(KeyCommandsTest, WithoutAnyUsbBusEveryKeyIsAbsent) {
  EXPECT_FALSE(Run(u"is_key_connect", u"96e|0x0a12").boolean());
  // "0" reads as identifier 0, which must not match when the tree is empty.
  EXPECT_FALSE(Run(u"is_specific_key_connect", u"0").boolean());
}

}  // namespace
}  // namespace Zerapet::Testing
