// Parsing .reg files: every value syntax, both formats and encodings, and
// errors that name their line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/reg_file.h"
#include "tests/regfile/reg_file_test_support.h"

namespace Zerapet::Platform::Testing {
namespace {

using Kind = RegFileOperation::Kind;

constexpr std::uint32_t kChinese = 936;

RegFile MustParse(std::string_view bytes, std::uint32_t code_page = kChinese) {
  RegFile file;
  RegFileError error;
  EXPECT_TRUE(ParseRegFile(bytes, code_page, file, &error)) << FormatRegFileError(error);
  return file;
}

TEST(RegFileParserTest, ReadsEveryValueSyntax) {
  const RegFile file = MustParse(
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "; a comment\n"
      "[HKEY_CURRENT_USER\\Software\\Test]\n"
      "@=\"default\"\n"
      "\"Quote \\\"and\\\\ slash\"=\"C:\\\\dir \\\"x\\\"\"\n"
      "\"Lone\\back\"=\"a\\b\"\n"
      "\"Dword\"=dword:DeadBeef\n"
      "\"Short\"=dword:7 ; trailing comment\n"
      "\"Bin\"=hex:01,ff,\\\n"
      "    0A\n"
      "\"None\"=hex(0):\n"
      "\"Expand\"=hex(2):25,00,00,00\n"
      "\"Multi\"=hex(7):61,00,00,00,00,00\n"
      "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\n"
      "\"Odd\"=hex(ffff0001):2a,\n"
      "\"Gone\"=-\n"
      "  \"Spaced\" = \"v\"  \n"
      "\n"
      "[-HKCU\\Software\\Old\\]\n");
  ASSERT_EQ(file.format, RegFileFormat::kVersion5);
  const std::vector<RegFileOperation>& ops = file.operations;
  ASSERT_EQ(ops.size(), 15u);

  EXPECT_EQ(ops[0].kind, Kind::kCreateKey);
  EXPECT_EQ(ops[0].root, RegistryRoot::kCurrentUser);
  EXPECT_EQ(ops[0].subkey, u"Software\\Test");
  EXPECT_EQ(ops[0].line, 4u);

  struct Expected {
    std::u16string name;
    RegType type;
    std::vector<std::uint8_t> data;
    std::uint32_t line;
  };
  const std::vector<Expected> expected = {
      {u"", RegType::kSz, Utf16Data(std::u16string(u"default") + u'\0'), 5},
      {u"Quote \"and\\ slash", RegType::kSz, Utf16Data(std::u16string(u"C:\\dir \"x\"") + u'\0'),
       6},
      {u"Lone\\back", RegType::kSz, Utf16Data(std::u16string(u"a\\b") + u'\0'), 7},
      {u"Dword", RegType::kDword, Bytes({0xef, 0xbe, 0xad, 0xde}), 8},
      {u"Short", RegType::kDword, Bytes({7, 0, 0, 0}), 9},
      {u"Bin", RegType::kBinary, Bytes({0x01, 0xff, 0x0a}), 10},
      {u"None", RegType::kNone, {}, 12},
      {u"Expand", RegType::kExpandSz, Bytes({0x25, 0, 0, 0}), 13},
      {u"Multi", RegType::kMultiSz, Bytes({0x61, 0, 0, 0, 0, 0}), 14},
      {u"Qword", RegType::kQword, Bytes({1, 0, 0, 0, 0, 0, 0, 0}), 15},
      {u"Odd", static_cast<RegType>(0xffff0001u), Bytes({0x2a}), 16},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const RegFileOperation& op = ops[i + 1];
    SCOPED_TRACE(Utf16ToUtf8(expected[i].name));
    EXPECT_EQ(op.kind, Kind::kSetValue);
    EXPECT_EQ(op.subkey, u"Software\\Test");
    EXPECT_EQ(op.value_name, expected[i].name);
    EXPECT_EQ(op.value.type, expected[i].type);
    EXPECT_EQ(op.value.data, expected[i].data);
    EXPECT_EQ(op.line, expected[i].line);
  }
  EXPECT_EQ(ops[12].kind, Kind::kDeleteValue);
  EXPECT_EQ(ops[12].value_name, u"Gone");
  EXPECT_EQ(ops[13].value_name, u"Spaced");
  EXPECT_EQ(ops[14].kind, Kind::kDeleteKey);
  EXPECT_EQ(ops[14].root, RegistryRoot::kCurrentUser);
  EXPECT_EQ(ops[14].subkey, u"Software\\Old");
  EXPECT_EQ(ops[14].line, 20u);
}

TEST(RegFileParserTest, RootNamesLongAndShort) {
  const struct {
    const char* name;
    RegistryRoot root;
  } cases[] = {
      {"HKEY_LOCAL_MACHINE", RegistryRoot::kLocalMachine},
      {"hklm", RegistryRoot::kLocalMachine},
      {"HKEY_CURRENT_USER", RegistryRoot::kCurrentUser},
      {"HKCU", RegistryRoot::kCurrentUser},
      {"HKEY_CLASSES_ROOT", RegistryRoot::kClassesRoot},
      {"HKCR", RegistryRoot::kClassesRoot},
      {"HKEY_USERS", RegistryRoot::kUsers},
      {"HKU", RegistryRoot::kUsers},
      {"HKEY_CURRENT_CONFIG", RegistryRoot::kCurrentConfig},
      {"HKCC", RegistryRoot::kCurrentConfig},
  };
  for (const auto& c : cases) {
    const RegFile file =
        MustParse(std::string("REGEDIT4\r\n\r\n[") + c.name + "\\A]\r\n[" + c.name + "]\r\n");
    ASSERT_EQ(file.operations.size(), 2u) << c.name;
    EXPECT_EQ(file.operations[0].root, c.root) << c.name;
    EXPECT_EQ(file.operations[0].subkey, u"A");
    EXPECT_EQ(file.operations[1].subkey, u"");
  }
}

TEST(RegFileParserTest, EncodingsOfVersion5) {
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\中文]\r\n\"名\"=\"值\"\r\n\r\n";
  for (const std::string& bytes : {text, "\xEF\xBB\xBF" + text, Utf16File(text)}) {
    const RegFile file = MustParse(bytes);
    ASSERT_EQ(file.operations.size(), 2u);
    EXPECT_EQ(file.operations[0].subkey, u"中文");
    EXPECT_EQ(file.operations[1].value_name, u"名");
    EXPECT_EQ(file.operations[1].value.data, Utf16Data(std::u16string(u"值") + u'\0'));
  }
}

TEST(RegFileParserTest, Regedit4IsReadInTheAnsiCodePage) {
  // "中文" in code page 936 is D6 D0 CE C4.
  const std::string bytes =
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\\xD6\xD0]\r\n"
      "\"\xCE\xC4\"=\"\xD6\xD0\xCE\xC4\"\r\n"
      "\"Path\"=hex(2):25,41,25,d6,d0,00\r\n"
      "\"List\"=hex(7):61,00,ce,c4,00,00\r\n"
      "\"Raw\"=hex:d6,d0\r\n\r\n";
  const RegFile file = MustParse(bytes);
  EXPECT_EQ(file.format, RegFileFormat::kRegedit4);
  ASSERT_EQ(file.operations.size(), 5u);
  EXPECT_EQ(file.operations[0].subkey, u"Software\\中");
  EXPECT_EQ(file.operations[1].value_name, u"文");
  EXPECT_EQ(file.operations[1].value.data, Utf16Data(std::u16string(u"中文") + u'\0'));
  EXPECT_EQ(file.operations[2].value.data, Utf16Data(std::u16string(u"%A%中") + u'\0'));
  EXPECT_EQ(file.operations[3].value.data,
            Utf16Data(std::u16string(u"a") + u'\0' + u"文" + u'\0' + u'\0'));
  EXPECT_EQ(file.operations[4].value.data, Bytes({0xd6, 0xd0}));  // binary stays as it is
}

TEST(RegFileParserTest, RealExportsParse) {
  const RegFile services = MustParse(Fixture("wuauserv.reg"));
  EXPECT_EQ(services.operations.size(), 31u);  // 6 keys, 25 values
  const RegFile insider = MustParse(Fixture("insider.reg"));
  EXPECT_EQ(insider.operations.size(), 28u);  // 3 keys, 25 values
}

struct BadFile {
  const char* text;
  std::uint32_t line;
  const char* message;
};

class RegFileParserErrorTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(RegFileParserErrorTest, NamesTheLine) {
  RegFile file;
  file.operations.resize(1);
  RegFileError error;
  ASSERT_FALSE(ParseRegFile(GetParam().text, kChinese, file, &error));
  EXPECT_EQ(error.line, GetParam().line) << error.message;
  EXPECT_NE(error.message.find(GetParam().message), std::string::npos) << error.message;
  EXPECT_TRUE(file.operations.empty());
}

// A file cut inside a hex continuation, even with its last line break or
// blank lines after it, is truncated.
#define V5 "Windows Registry Editor Version 5.00\r\n\r\n"
INSTANTIATE_TEST_SUITE_P(
    Cases, RegFileParserErrorTest,
    ::testing::Values(BadFile{"Windows Registry Editor Version 4.00\r\n", 1,
                              "not a registration file"},
                      BadFile{"\r\nREGEDIT4\r\n", 1, "not a registration file"},
                      BadFile{V5 "\"a\"=\"b\"\r\n", 3, "must follow a key line"},
                      BadFile{V5 "[HKCU\\A]\r\n\"a\" \"b\"\r\n", 4, "expected '='"},
                      BadFile{V5 "[HKCU\\A]\r\n\"a\"=\"b\r\n", 4, "no closing quote"},
                      BadFile{V5 "[HKCU\\A]\r\n\"a\\\"=\"b\"\r\n", 4, "expected '='"},
                      BadFile{V5 "[HKCU\\A]\r\n\"a\"=\"b\" x\r\n", 4, "after the string"},
                      BadFile{V5 "[HKCU\\A]\r\n\r\n\"a\"=dword:xyz\r\n", 5, "dword"},
                      BadFile{V5 "[HKCU\\A]\r\n\"a\"=dword:123456789\r\n", 4, "dword"},
                      BadFile{V5 "[HKCU\\A]\r\n\"a\"=hex:01,\\\r\n  0g\r\n", 4, "bad byte \"0g\""},
                      BadFile{V5 "[HKCU\\A]\r\n\"a\"=hex:01,,02\r\n", 4, "bad byte"},
                      BadFile{V5 "[HKCU\\A]\r\n\"a\"=hex:123\r\n", 4, "bad byte"},
                      BadFile{V5 "[HKCU\\A]\r\n\"a\"=hex(2:00\r\n", 4, "closing ')'"},
                      BadFile{V5 "[HKCU\\A]\r\n\"a\"=hex(x):00\r\n", 4, "hex(N)"},
                      BadFile{V5 "[HKCU\\A]\r\n\"a\"=hex:01,\\", 4, "past the end"},
                      BadFile{V5 "[HKCU\\A]\r\n\"h\"=hex:01,\\\r\n", 4, "past the end"},
                      BadFile{V5 "[HKCU\\A]\r\n\"h\"=hex:0,\\\n 2,\\\n \n\n", 5, "past the end"},
                      BadFile{V5 "[HKCU\\A]\r\n\"a\"=str:x\r\n", 4, "unrecognised value data"},
                      BadFile{V5 "[HKEY_NOWHERE\\A]\r\n", 3, "unknown root key \"HKEY_NOWHERE\""},
                      BadFile{V5 "[HKCU\\A\r\n", 3, "must end with ']'"},
                      BadFile{V5 "[HKCU\\A] x\r\n", 3, "after ']'"},
                      BadFile{V5 "[HKCU\\A\\\\B]\r\n", 3, "empty key name"},
                      BadFile{V5 "[-HKCU]\r\n", 3, "root key cannot be deleted"},
                      BadFile{V5 "[-HKCU\\A]\r\n\"a\"=\"b\"\r\n", 4, "must follow a key line"},
                      BadFile{V5 "[HKCU\\A]\r\nvalue=1\r\n", 4, "expected a key"}));
#undef V5

TEST(RegFileParserTest, FormattedErrorNamesTheLine) {
  EXPECT_EQ(FormatRegFileError({7, "bad"}), "line 7: bad");
  EXPECT_EQ(FormatRegFileError({0, "bad"}), "bad");
}

}  // namespace
}  // namespace Zerapet::Platform::Testing
