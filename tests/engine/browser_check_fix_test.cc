// The home-page lock and the compatibility view list over the emulated
// registry, and the "UserFilter" layout byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/check_fix.h"
#include "engine/check_fix_compatibility_view.h"
#include "engine/compatibility_list.h"
#include "tests/engine/check_fix_test_support.h"

namespace Zerapet::Assistant {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Platform::RegistryRoot;
using Platform::RegType;
using Testing::Entry;

constexpr std::u16string_view kPolicyKey =
    u"SOFTWARE\\Policies\\Microsoft\\Internet Explorer\\Control Panel";
constexpr std::u16string_view kEmulationKey =
    u"Software\\Microsoft\\Internet Explorer\\BrowserEmulation";
constexpr std::u16string_view kListKey =
    u"Software\\Microsoft\\Internet Explorer\\BrowserEmulation\\ClearableListData";

void Le32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}
void Le16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A list as this system writes it: header, then each site's entry.
Bytes ListOf(const std::vector<std::u16string>& sites) {
  std::uint32_t length_field = 12;
  for (const auto& site : sites) length_field += static_cast<std::uint32_t>(18 + 2 * site.size());
  Bytes list;
  const auto count = static_cast<std::uint32_t>(sites.size());
  for (std::uint32_t value : {0x00001F41u, 0xBAAD0853u, count, length_field, 1u, count}) {
    Le32(list, value);
  }
  for (const auto& site : sites) {
    for (std::uint32_t value : {12u, 0u, 0x01CE1A48u, 1u}) Le32(list, value);
    Le16(list, static_cast<std::uint16_t>(site.size()));
    for (char16_t unit : site) Le16(list, unit);
  }
  return list;
}

// ---- home page --------------------------------------------------------------

class HomePageTest : public Testing::CheckFixFixture {
 protected:
  CheckList list_{"iehomepage", {}};
};

TEST_F(HomePageTest, OnlyANonZeroDwordLocksTheHomePage) {
  const struct {
    const char* label;
    bool make_key;
    RegType type;
    Bytes data;
    CheckResult check;
  } cases[] = {
      {"no_key", false, RegType::kNone, {}, 2},
      {"no_value", true, RegType::kNone, {}, 2},
      {"zero", true, RegType::kDword, Testing::DwordBytes(0), 2},
      {"one", true, RegType::kDword, Testing::DwordBytes(1), -2},
      {"other_number", true, RegType::kDword, Testing::DwordBytes(0x100), -2},
      {"text", true, RegType::kSz, {'1', 0, 0, 0}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Platform::RegistryKey existing;
    if (registry().OpenKey(RegistryRoot::kCurrentUser, kPolicyKey, Platform::reg_access::kAllAccess,
                           existing) == Win32Error::kSuccess) {
      existing.DeleteValue(u"Homepage");
      existing.DeleteValue(u"Other");
    }
    if (c.make_key) {
      Platform::RegistryKey key = CreateKey(RegistryRoot::kCurrentUser, kPolicyKey);
      ASSERT_EQ(key.SetValue(u"Other", RegType::kDword, Testing::DwordBytes(1)),
                Win32Error::kSuccess);
      if (c.type != RegType::kNone) {
        ASSERT_EQ(key.SetValue(u"Homepage", c.type, c.data), Win32Error::kSuccess);
      }
    }
    EXPECT_EQ(RunListCheck(list_, false), c.check);
    EXPECT_EQ(RunListFix(list_), check_result::Passed);
    EXPECT_EQ(RunListCheck(list_, false), check_result::Passed);
    // The fix deletes only a lock; anything else stays.
    const auto homepage = ReadValue(RegistryRoot::kCurrentUser, kPolicyKey, u"Homepage");
    EXPECT_EQ(homepage.type, c.check == 2 ? c.type : RegType::kNone);
    if (c.make_key) {
      EXPECT_EQ(ReadValue(RegistryRoot::kCurrentUser, kPolicyKey, u"Other").type, RegType::kDword);
    }
  }
}

TEST_F(HomePageTest, ListsOfThisTypeCarryNoEntries) {
  list_.entries.push_back(Entry("x"));
  EXPECT_EQ(RunListCheck(list_, false), check_result::NotPossible);
  EXPECT_EQ(RunListFix(list_), check_result::NotPossible);
}

// ---- compatibility view -----------------------------------------------------

class CompatibilityViewTest : public Testing::CheckFixFixture {
 protected:
  void SetList(RegistryRoot registry_root, RegType type, const Bytes& bytes) {
    Platform::RegistryKey key = CreateKey(registry_root, kListKey);
    ASSERT_EQ(key.SetValue(u"UserFilter", type, bytes), Win32Error::kSuccess);
  }
  Platform::RegistryValue UserList() {
    return ReadValue(RegistryRoot::kCurrentUser, kListKey, u"UserFilter");
  }
  void SetAllSites(RegistryRoot registry_root, std::uint32_t value) {
    Platform::RegistryKey key = CreateKey(registry_root, kEmulationKey);
    ASSERT_EQ(key.SetDword(u"AllSitesCompatibilityMode", value), Win32Error::kSuccess);
  }

  CheckList list_{"compatibility", {Entry("velmorabank.com.cn"), Entry("ebank.velmorabank.com")}};
};

TEST_F(CompatibilityViewTest, AddingCreatesTheListInWindowsLayout) {
  EXPECT_EQ(RunListCheck(list_, false), check_result::Failed);
  EXPECT_EQ(RunListFix(list_), check_result::Passed);
  const auto value = UserList();
  EXPECT_EQ(value.type, RegType::kBinary);
  EXPECT_EQ(value.data, ListOf({u"velmorabank.com.cn", u"ebank.velmorabank.com"}));
  // One site alone: counts 1 and 1, length field 30 + 2n.
  const Bytes one = AppendToCompatibilityList({}, u"ab");
  EXPECT_EQ(one, ListOf({u"ab"}));
  EXPECT_EQ(one[12], 34);

  EXPECT_EQ(RunListCheck(list_, false), check_result::Passed);
  EXPECT_EQ(RunListFix(list_), check_result::Passed);
  EXPECT_EQ(UserList().data, value.data);  // nothing added twice
}

TEST_F(CompatibilityViewTest, ASiteStartingWithAnEntryIsListed) {
  SetList(RegistryRoot::kCurrentUser, RegType::kBinary, ListOf({u"VelmoraBank.com"}));
  EXPECT_TRUE(IsInCompatibilityList(u"velmorabank.com.cn"));
  EXPECT_TRUE(IsInCompatibilityList(u"VELMORABANK.COM"));
  EXPECT_FALSE(IsInCompatibilityList(u"velmorabank.co"));
  EXPECT_FALSE(IsInCompatibilityList(u"www.velmorabank.com"));
}

TEST_F(CompatibilityViewTest, TheMachinesListWhenTheUserHasNone) {
  SetList(RegistryRoot::kLocalMachine, RegType::kBinary,
          ListOf({u"velmorabank.com.cn", u"ebank.velmorabank.com"}));
  EXPECT_EQ(RunListCheck(list_, false), check_result::Passed);
  SetList(RegistryRoot::kCurrentUser, RegType::kBinary, ListOf({u"velmorabank.com.cn"}));
  EXPECT_EQ(RunListCheck(list_, false), check_result::Failed);
  EXPECT_EQ(list_.entries[0].status, check_result::Passed);
}

TEST_F(CompatibilityViewTest, AllSitesInCompatibilityView) {
  const struct {
    const char* label = "";
    std::optional<std::uint32_t> user, machine;
    CheckResult check = 0;
  } cases[] = {
      {"user_set", 1, std::nullopt, 2},
      {"machine_set", std::nullopt, 1, 2},
      {"user_clear_wins", 0, 1, -2},
      {"neither", std::nullopt, std::nullopt, -2},
      {"user_other_number", 7, std::nullopt, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (RegistryRoot root : {RegistryRoot::kCurrentUser, RegistryRoot::kLocalMachine}) {
      Platform::RegistryKey key = CreateKey(root, kEmulationKey);
      key.DeleteValue(u"AllSitesCompatibilityMode");
    }
    if (c.user) SetAllSites(RegistryRoot::kCurrentUser, *c.user);
    if (c.machine) SetAllSites(RegistryRoot::kLocalMachine, *c.machine);
    EXPECT_EQ(RunListCheck(list_, false), c.check);
    if (c.check == check_result::Passed) {
      // Every entry passes and the fix writes nothing.
      for (ConfigEntry& entry : list_.entries) entry.status = check_result::NotChecked;
      EXPECT_EQ(RunListFix(list_), check_result::Passed);
      EXPECT_EQ(UserList().type, RegType::kNone);
    }
  }
}

TEST_F(CompatibilityViewTest, AListLongerThanTheBufferIsNeverReplaced) {
  // A well-formed list of many entries, over 65536 bytes.
  std::vector<std::u16string> sites;
  sites.reserve(1400);
  for (int i = 0; i < 1400; ++i) sites.push_back(u"site" + std::u16string(12, u'a') + u".example");
  const Bytes long_list = ListOf(sites);
  ASSERT_GT(long_list.size(), kCompatibilityListReadLimit);
  SetList(RegistryRoot::kCurrentUser, RegType::kBinary, long_list);
  EXPECT_EQ(RunListCheck(list_, false), check_result::Failed);
  EXPECT_EQ(RunListFix(list_), check_result::Failed);
  EXPECT_EQ(UserList().data, long_list);
}

TEST_F(CompatibilityViewTest, WhatIsNotAListIsStartedAnew) {
  const struct {
    const char* label;
    RegType type;
    Bytes data;
    Bytes expected;
  } cases[] = {
      {"text_value", RegType::kSz, {'a', 0, 0, 0}, ListOf({u"velmorabank.com.cn"})},
      {"short_binary", RegType::kBinary, {1, 2, 3}, ListOf({u"velmorabank.com.cn"})},
      {"empty_binary", RegType::kBinary, {}, ListOf({u"velmorabank.com.cn"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetList(RegistryRoot::kCurrentUser, c.type, c.data);
    EXPECT_TRUE(AddToCompatibilityList(u"velmorabank.com.cn"));
    EXPECT_EQ(UserList().data, c.expected);
    EXPECT_EQ(UserList().type, RegType::kBinary);
  }
}

TEST(CompatibilityList, ReadingStopsAtTheEndOfTheValue) {
  const Bytes good = ListOf({u"a.cn", u"bank.cn"});
  Bytes count_too_high = good;
  count_too_high[8] = 9;
  Bytes length_beyond = good;
  length_beyond[24 + 18 + 8 + 16] = 0xFF;  // the second entry's n
  Bytes zero_count = good;
  zero_count[8] = 0;
  const struct {
    const char* label;
    Bytes list;
    std::u16string site;
    bool held;
  } cases[] = {
      {"second_entry", good, u"bank.cn/x", true},
      {"not_held", good, u"other.cn", false},
      {"count_too_high_held", count_too_high, u"bank.cn", true},
      {"count_too_high_missing", count_too_high, u"other.cn", false},
      {"length_beyond_the_value", length_beyond, u"bank.cn", false},
      {"length_beyond_earlier_entry_found", length_beyond, u"a.cn", true},
      {"zero_count", zero_count, u"a.cn", false},
      {"cut_header", Bytes(good.begin(), good.begin() + 23), u"a.cn", false},
      {"cut_entry", Bytes(good.begin(), good.end() - 1), u"bank.cn", false},
      {"site_shorter_than_entry", good, u"bank", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompatibilityListHolds(c.list, c.site), c.held) << c.label;
  }
  // A site longer than 65535 units is cut to 16 bits, its text too.
  const std::u16string huge(65536 + 3, u'x');
  const Bytes list = AppendToCompatibilityList({}, huge);
  EXPECT_EQ(list.size(), 24u + 18u + 6u);
  EXPECT_TRUE(CompatibilityListHolds(list, u"xxx"));
}

}  // namespace
}  // namespace Zerapet::Assistant
