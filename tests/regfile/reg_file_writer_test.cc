// Writing .reg files in regedit's layout.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/reg_file.h"
#include "tests/regfile/reg_file_test_support.h"

namespace Zerapet::Platform::Testing {
namespace {

using Kind = RegFileOperation::Kind;

RegFileOperation Key(std::u16string subkey) {
  RegFileOperation op;
  op.kind = Kind::kCreateKey;
  op.root = RegistryRoot::kCurrentUser;
  op.subkey = std::move(subkey);
  return op;
}

RegFileOperation Value(std::u16string name, RegType type, std::vector<std::uint8_t> data) {
  RegFileOperation op;
  op.kind = Kind::kSetValue;
  op.value_name = std::move(name);
  op.value = {type, std::move(data)};
  return op;
}

std::string WriteOne(RegFileOperation value, RegFileFormat format = RegFileFormat::kVersion5) {
  RegFile file;
  file.format = format;
  file.operations = {Key(u"K"), std::move(value)};
  return WriteRegFile(file, 936);
}

TEST(RegFileWriterTest, RealExportsComeBackByteForByte) {
  // Both fixtures list their keys in file order, so parse then write must
  // give the very same bytes.
  for (const char* name : {"wuauserv.reg", "insider.reg"}) {
    const std::string original = Fixture(name);
    RegFile file;
    RegFileError error;
    ASSERT_TRUE(ParseRegFile(original, 936, file, &error)) << FormatRegFileError(error);
    EXPECT_EQ(WriteRegFile(file, 936), original) << name;
  }
}

TEST(RegFileWriterTest, ValueForms) {
  const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n";
  const struct {
    RegFileOperation value;
    const char* line;
  } cases[] = {
      {Value(u"", RegType::kSz, Utf16Data(std::u16string(u"a\\\"b") + u'\0')), "@=\"a\\\\\\\"b\""},
      {Value(u"q\"\\", RegType::kSz, Utf16Data(std::u16string(u"") + u'\0')), "\"q\\\"\\\\\"=\"\""},
      // Strings that would not read back as they are stay byte-exact.
      {Value(u"n", RegType::kSz, Utf16Data(u"ab")), "\"n\"=hex(1):61,00,62,00"},
      {Value(u"n", RegType::kSz, Utf16Data(std::u16string(u"a\0b\0", 4))),
       "\"n\"=hex(1):61,00,00,00,62,00,00,00"},
      {Value(u"n", RegType::kSz, Utf16Data(std::u16string(u"a\r\nb") + u'\0')),
       "\"n\"=hex(1):61,00,0d,00,0a,00,62,00,00,00"},
      {Value(u"n", RegType::kSz, {}), "\"n\"=hex(1):"},
      {Value(u"d", RegType::kDword, Bytes({0x2a, 0, 0, 0x80})), "\"d\"=dword:8000002a"},
      {Value(u"d", RegType::kDword, Bytes({7, 0})), "\"d\"=hex(4):07,00"},
      {Value(u"b", RegType::kBinary, Bytes({0xAB})), "\"b\"=hex:ab"},
      {Value(u"x", RegType::kNone, {}), "\"x\"=hex(0):"},
      {Value(u"q", RegType::kQword, Bytes({1, 2, 3, 4, 5, 6, 7, 8})),
       "\"q\"=hex(b):01,02,03,04,05,06,07,08"},
      {Value(u"t", static_cast<RegType>(0xffff0001u), Bytes({0})), "\"t\"=hex(ffff0001):00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteOne(c.value), Utf16File(head + c.line + "\r\n\r\n")) << c.line;
  }
}

TEST(RegFileWriterTest, LongHexWrapsLikeRegedit) {
  // The first line is broken once it reaches 77 characters with its
  // "name"=hex: prefix, continuation lines hold 25 bytes.
  const std::vector<std::uint8_t> data(60, 0x11);
  const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n";
  auto bytes = [](int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "11,";
    return out;
  };
  // "@=hex:" is 6 characters: 24 bytes reach 78.
  std::string expected = "@=hex:" + bytes(24) + "\\\r\n  " + bytes(25) + "\\\r\n  " + bytes(11);
  expected.pop_back();
  EXPECT_EQ(WriteOne(Value(u"", RegType::kBinary, data)), Utf16File(head + expected + "\r\n\r\n"));

  // A name longer than the line: one byte, then the usual continuation.
  const std::u16string long_name(80, u'n');
  std::string expected_long = "\"" + std::string(80, 'n') + "\"=hex:11,\\\r\n  " + bytes(25);
  expected_long += "\\\r\n  " + bytes(25) + "\\\r\n  " + bytes(9);
  expected_long.pop_back();
  EXPECT_EQ(WriteOne(Value(long_name, RegType::kBinary, data)),
            Utf16File(head + expected_long + "\r\n\r\n"));
}

TEST(RegFileWriterTest, DeletionsAndKeyForms) {
  RegFile file;
  RegFileOperation remove_key;
  remove_key.kind = Kind::kDeleteKey;
  remove_key.root = RegistryRoot::kLocalMachine;
  remove_key.subkey = u"Software\\Old";
  RegFileOperation remove_value;
  remove_value.kind = Kind::kDeleteValue;
  remove_value.value_name = u"v";
  file.operations = {remove_key, Key(u""), remove_value};
  EXPECT_EQ(WriteRegFile(file, 936), Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
                                               "[-HKEY_LOCAL_MACHINE\\Software\\Old]\r\n\r\n"
                                               "[HKEY_CURRENT_USER]\r\n\"v\"=-\r\n\r\n"));
}

TEST(RegFileWriterTest, Regedit4WritesAnsiText) {
  RegFile file;
  file.format = RegFileFormat::kRegedit4;
  file.operations = {Key(u"中"),
                     Value(u"文", RegType::kSz, Utf16Data(std::u16string(u"中文") + u'\0')),
                     Value(u"p", RegType::kExpandSz, Utf16Data(std::u16string(u"%A%中") + u'\0')),
                     Value(u"m", RegType::kMultiSz, Utf16Data(std::u16string(u"a\0文\0\0", 5)))};
  const std::string bytes = WriteRegFile(file, 936);
  EXPECT_EQ(bytes,
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\\xD6\xD0]\r\n"
            "\"\xCE\xC4\"=\"\xD6\xD0\xCE\xC4\"\r\n"
            "\"p\"=hex(2):25,41,25,d6,d0,00\r\n"
            "\"m\"=hex(7):61,00,ce,c4,00,00\r\n\r\n");

  RegFile again;
  RegFileError error;
  ASSERT_TRUE(ParseRegFile(bytes, 936, again, &error)) << FormatRegFileError(error);
  ASSERT_EQ(again.operations.size(), file.operations.size());
  for (std::size_t i = 1; i < file.operations.size(); ++i) {
    EXPECT_EQ(again.operations[i].value.data, file.operations[i].value.data) << i;
  }
}

}  // namespace
}  // namespace Zerapet::Platform::Testing
