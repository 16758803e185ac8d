// Values: byte-exact storage, names without regard to case, creation order
// and RegQueryValueEx's buffer rules.
#include "tests/registry/registry_test_support.h"

namespace Zerapet::Platform::Testing {
namespace {

class RegistryValuesTest : public RegistryFixture {
 protected:
  RegistryKey key_ = Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Values");
};

TEST_F(RegistryValuesTest, DataIsStoredByteExact) {
  const struct {
    std::u16string name;
    RegType type;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {u"", RegType::kSz, Utf16Bytes(u"default", true)},
      {u"unterminated", RegType::kSz, Utf16Bytes(u"abc", false)},
      {u"odd length", RegType::kExpandSz, {0x41, 0x00, 0x42}},
      {u"binary with zeros", RegType::kBinary, {0x00, 0xFF, 0x00, 0x80, 0x00}},
      {u"empty", RegType::kBinary, {}},
      {u"none", RegType::kNone, {1, 2, 3}},
      {u"dword of 3 bytes", RegType::kDword, {1, 2, 3}},
      {u"multi", RegType::kMultiSz, Utf16Bytes(std::u16string(u"a\0bc\0\0", 6), false)},
      {u"own type", static_cast<RegType>(0x12345678u), {9, 8, 7}},
      {u"\u4E2D\u6587\u540D", RegType::kQword, {1, 0, 0, 0, 0, 0, 0, 0x80}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(key_.SetValue(c.name, c.type, c.data), Win32Error::kSuccess) << Narrow(c.name);
  }
  // Read back through a second connection to the same file.
  auto other = OpenRegistry();
  RegistryKey key;
  ASSERT_EQ(other->OpenKey(RegistryRoot::kLocalMachine, u"SYSTEM\\Values", 0, key),
            Win32Error::kSuccess);
  for (const auto& c : cases) {
    RegistryValue value;
    ASSERT_EQ(key.GetValue(c.name, value), Win32Error::kSuccess) << Narrow(c.name);
    EXPECT_EQ(value.type, c.type) << Narrow(c.name);
    EXPECT_EQ(value.data, c.data) << Narrow(c.name);
  }
}

TEST_F(RegistryValuesTest, ConvenienceWriters) {
  ASSERT_EQ(key_.SetString(u"s", u"h\u00E9"), Win32Error::kSuccess);
  ASSERT_EQ(key_.SetString(u"x", u"%WINDIR%", RegType::kExpandSz), Win32Error::kSuccess);
  ASSERT_EQ(key_.SetDword(u"d", 0x11223344u), Win32Error::kSuccess);
  RegistryValue value;
  ASSERT_EQ(key_.GetValue(u"s", value), Win32Error::kSuccess);
  EXPECT_EQ(value.type, RegType::kSz);
  EXPECT_EQ(value.data, (std::vector<std::uint8_t>{'h', 0, 0xE9, 0, 0, 0}));
  ASSERT_EQ(key_.GetValue(u"x", value), Win32Error::kSuccess);
  EXPECT_EQ(value.type, RegType::kExpandSz);
  EXPECT_EQ(value.data, Utf16Bytes(u"%WINDIR%", true));
  ASSERT_EQ(key_.GetValue(u"d", value), Win32Error::kSuccess);
  EXPECT_EQ(value.type, RegType::kDword);
  EXPECT_EQ(value.data, (std::vector<std::uint8_t>{0x44, 0x33, 0x22, 0x11}));
}

TEST_F(RegistryValuesTest, NamesIgnoreCaseAndKeepPlaceAndSpelling) {
  for (const auto* name : {u"Zeta", u"alpha", u"Mu"}) {
    ASSERT_EQ(key_.SetDword(name, 1), Win32Error::kSuccess);
  }
  ASSERT_EQ(key_.SetDword(u"ZETA", 2), Win32Error::kSuccess);  // same value, same place
  EXPECT_EQ(ValueNames(key_), (std::vector<std::string>{"Zeta", "alpha", "Mu"}));
  RegistryValue value;
  ASSERT_EQ(key_.GetValue(u"zeta", value), Win32Error::kSuccess);
  EXPECT_EQ(value.data[0], 2);

  ASSERT_EQ(key_.DeleteValue(u"ALPHA"), Win32Error::kSuccess);
  EXPECT_EQ(key_.DeleteValue(u"alpha"), Win32Error::kFileNotFound);
  ASSERT_EQ(key_.SetDword(u"Beta", 3), Win32Error::kSuccess);
  ASSERT_EQ(key_.SetDword(u"Alpha", 4), Win32Error::kSuccess);  // created anew: last
  EXPECT_EQ(ValueNames(key_), (std::vector<std::string>{"Zeta", "Mu", "Beta", "Alpha"}));

  std::u16string name;
  RegistryValue enumerated;
  ASSERT_EQ(key_.EnumValue(2, name, &enumerated), Win32Error::kSuccess);
  EXPECT_EQ(Narrow(name), "Beta");
  EXPECT_EQ(enumerated.type, RegType::kDword);
  EXPECT_EQ(enumerated.data, (std::vector<std::uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(key_.EnumValue(4, name), Win32Error::kNoMoreItems);
}

TEST_F(RegistryValuesTest, ValueNameLengthLimit) {
  EXPECT_EQ(key_.SetDword(std::u16string(16383, u'v'), 1), Win32Error::kSuccess);
  EXPECT_EQ(key_.SetDword(std::u16string(16384, u'v'), 1), Win32Error::kInvalidParameter);
  EXPECT_EQ(ValueNames(key_).size(), 1u);
}

TEST_F(RegistryValuesTest, MissingValues) {
  RegistryValue value;
  EXPECT_EQ(key_.GetValue(u"absent", value), Win32Error::kFileNotFound);
  EXPECT_EQ(key_.GetValue(u"", value), Win32Error::kFileNotFound) << "no default value yet";
  std::uint32_t size = 0;
  EXPECT_EQ(key_.QueryValue(u"absent", nullptr, nullptr, &size), Win32Error::kFileNotFound);
  EXPECT_EQ(key_.DeleteValue(u"absent"), Win32Error::kFileNotFound);
}

// RegQueryValueEx with a 4-byte value "abcd".
struct QueryCase {
  const char* name;
  bool with_type;
  bool with_data;
  bool with_size;
  std::uint32_t buffer_size;
  Win32Error result;
  std::uint32_t size_after;
  bool data_copied;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class RegistryQueryValueTest : public RegistryFixture,
                               public ::testing::WithParamInterface<QueryCase> {};

TEST_P(RegistryQueryValueTest, BufferRules) {
  const QueryCase& c = GetParam();
  RegistryKey key = Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Query");
  ASSERT_EQ(key.SetValue(u"v", RegType::kBinary, Bytes("abcd")), Win32Error::kSuccess);
  RegType type = RegType::kNone;
  std::vector<std::uint8_t> buffer(16, '#');
  std::uint32_t size = c.buffer_size;
  EXPECT_EQ(key.QueryValue(u"v", c.with_type ? &type : nullptr,
                           c.with_data ? buffer.data() : nullptr, c.with_size ? &size : nullptr),
            c.result);
  if (c.with_size) {
    EXPECT_EQ(size, c.size_after);
  }
  if (c.with_type && c.result != Win32Error::kInvalidParameter) {
    EXPECT_EQ(type, RegType::kBinary);
  }
  const std::string expected = c.data_copied ? "abcd############" : "################";
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryQueryValueTest,
    ::testing::Values(
        QueryCase{"SizeOnly", false, false, true, 0, Win32Error::kSuccess, 4, false},
        QueryCase{"SizeOnlyIgnoresGivenSize", true, false, true, 1, Win32Error::kSuccess, 4, false},
        QueryCase{"TypeOnly", true, false, false, 0, Win32Error::kSuccess, 0, false},
        QueryCase{"ZeroBuffer", true, true, true, 0, Win32Error::kMoreData, 4, false},
        QueryCase{"ShortBuffer", true, true, true, 3, Win32Error::kMoreData, 4, false},
        QueryCase{"ExactBuffer", true, true, true, 4, Win32Error::kSuccess, 4, true},
        QueryCase{"LargeBuffer", false, true, true, 16, Win32Error::kSuccess, 4, true},
        QueryCase{"DataWithoutSize", true, true, false, 0, Win32Error::kInvalidParameter, 0,
                  false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(RegistryValuesTest, QueryValueAddsNoTerminator) {
  ASSERT_EQ(key_.SetValue(u"s", RegType::kSz, Utf16Bytes(u"ab", false)), Win32Error::kSuccess);
  std::uint8_t buffer[8] = {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
  std::uint32_t size = sizeof buffer;
  RegType type = RegType::kNone;
  ASSERT_EQ(key_.QueryValue(u"s", &type, buffer, &size), Win32Error::kSuccess);
  EXPECT_EQ(type, RegType::kSz);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(buffer[4], 0x7F);
}

}  // namespace
}  // namespace Zerapet::Platform::Testing
