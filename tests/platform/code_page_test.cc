#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace Zerapet::Platform {
namespace {

TEST(CodePageTest, Gbk936RoundTripsChinese) {
  const std::string gbk = "\xD6\xD0\xCE\xC4";  // 中文
  EXPECT_EQ(CodePageToUtf16(gbk, 936), u"中文");
  EXPECT_EQ(Utf16ToCodePage(u"中文 ok", 936), gbk + " ok");
}

TEST(CodePageTest, UndecodableBytesBecomeReplacementAndConversionGoesOn) {
  // 0xFF is no GBK lead byte; the text after it still converts.
  EXPECT_EQ(CodePageToUtf16("a\xFF\xD6\xD0", 936), u"a\uFFFD中");
  EXPECT_EQ(CodePageToUtf16("\x80", 936), u"\u20AC");  // the euro sign of code page 936
}

TEST(CodePageTest, UnencodableCharactersBecomeQuestionMarks) {
  EXPECT_EQ(Utf16ToCodePage(u"a\uD55Cb", 936), "a?b");      // Hangul is not in GBK
  EXPECT_EQ(Utf16ToCodePage(u"x\U0001F600y", 936), "x?y");  // a pair is one character
  EXPECT_EQ(Utf16ToCodePage(u"caf\u00E9", 1252), "caf\xE9");
}

TEST(CodePageTest, Utf8CodePageAndUnknownCodePages) {
  EXPECT_EQ(CodePageToUtf16("\xE4\xB8\xAD", kCodePageUtf8), u"中");
  EXPECT_TRUE(IsCodePageSupported(936));
  EXPECT_FALSE(IsCodePageSupported(12345));
  EXPECT_EQ(CodePageToUtf16("a\xD6", 12345), u"a\uFFFD");
  EXPECT_EQ(Utf16ToCodePage(u"a中", 12345), "a?");
}

}  // namespace
}  // namespace Zerapet::Platform
