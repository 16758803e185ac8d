#include "common/utf.h"

#include <gtest/gtest.h>

#include "common/utf16_bytes.h"

namespace Zerapet {
namespace {

TEST(UtfTest, RoundTripsEveryPlane) {
  const std::u16string text = u"ASCII 中文 Ä \U0001F600 end";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  EXPECT_EQ(Utf16ToUtf8(u"中"), "\xE4\xB8\xAD");
}

TEST(UtfTest, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string expected;
  };
  const Case cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},                  // a byte that never starts a sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},  // overlong '/'
      {"\xE4\xB8", u"\uFFFD"},        // truncated at the end
      {"\xE4"
       "a",
       u"\uFFFDa"},                     // truncated before an ASCII byte
      {"\xED\xA0\x80", u"\uFFFD"},      // a surrogate encoded in UTF-8
      {"\xF4\x90\x80\x80", u"\uFFFD"},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected);
}

TEST(UtfTest, LoneSurrogatesBecomeReplacementCharacters) {
  const std::u16string lone = {u'a', static_cast<char16_t>(0xD800), u'b',
                               static_cast<char16_t>(0xDC00)};
  EXPECT_EQ(Utf16ToUtf8(lone),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

TEST(Utf16BytesTest, LittleEndianWithTerminator) {
  EXPECT_EQ(Utf16LeBytes(u"A中"), (std::vector<std::uint8_t>{0x41, 0, 0x2D, 0x4E, 0, 0}));
  EXPECT_EQ(Utf16LeBytes(u"A", false), (std::vector<std::uint8_t>{0x41, 0}));
  const std::vector<std::uint8_t> stored = {0x41, 0, 0x42, 0, 0, 0, 0x43, 0, 0x44};
  EXPECT_EQ(Utf16FromLeBytes(stored), u"AB");  // stops at the first NUL
  const std::vector<std::uint8_t> odd = {0x41, 0, 0x42};
  EXPECT_EQ(Utf16FromLeBytes(odd), u"A");
}

}  // namespace
}  // namespace Zerapet
