#include "engine/attribute_map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Zerapet::Assistant {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries EntriesOf(const AttributeMap& map) { return Entries(map.begin(), map.end()); }

TEST(AttributeMap, KeepsByteOrderOfLowerCasedNames) {
  AttributeMap map;
  map.Set("Version", "1");
  map.Set("b", "2");
  map.Set("A_", "3");
  map.Set("a", "4");
  map.Set("<para>", "5");
  map.Set("Z", "6");
  EXPECT_EQ(
      EntriesOf(map),
      (Entries{
          {"<para>", "5"}, {"a", "4"}, {"a_", "3"}, {"b", "2"}, {"version", "1"}, {"z", "6"}}));
}

TEST(AttributeMap, OnlyAsciiLettersAreLowerCased) {
  AttributeMap map;
  map.Set("\xC3\x84X", "1");  // "ÄX"
  EXPECT_EQ(EntriesOf(map), (Entries{{"\xC3\x84x", "1"}}));
  EXPECT_EQ(map.GetAttribute("\xC3\x84X"), "1");
  EXPECT_EQ(map.GetAttribute("\xC3\xA4x"), "");  // "äx" is another name
}

TEST(AttributeMap, LaterValueWinsAndEmptyValuesAreNotStored) {
  AttributeMap map;
  map.Set("DType", "file");
  map.Set("dtype", "registry");
  map.Set("empty", "");
  map.Set("DTYPE", "");
  EXPECT_EQ(EntriesOf(map), (Entries{{"dtype", "registry"}}));
  EXPECT_FALSE(map.Contains("empty"));
}

TEST(AttributeMap, LookupIgnoresCaseAndAnswersEmptyWhenAbsent) {
  AttributeMap map;
  map.Set("md5", "abc");
  EXPECT_EQ(map.GetAttribute("MD5"), "abc");
  EXPECT_EQ(map.GetAttribute("Md5"), "abc");
  EXPECT_EQ(map.GetAttribute("md"), "");
  EXPECT_EQ(map.GetAttribute(""), "");
  EXPECT_TRUE(map.Contains("mD5"));
}

TEST(AttributeMap, EraseAndMerge) {
  AttributeMap first;
  first.Set("a", "1");
  first.Set("b", "2");
  AttributeMap second;
  second.Set("B", "two");
  second.Set("c", "3");
  first.MergeFrom(second);
  EXPECT_EQ(EntriesOf(first), (Entries{{"a", "1"}, {"b", "two"}, {"c", "3"}}));
  EXPECT_TRUE(first.Erase("A"));
  EXPECT_FALSE(first.Erase("a"));
  EXPECT_EQ(first.size(), 2U);
  first.Clear();
  EXPECT_TRUE(first.empty());
}

}  // namespace
}  // namespace Zerapet::Assistant
