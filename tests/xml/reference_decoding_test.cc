#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>

#include "xml/html_entities.h"
#include "xml/xml_reader.h"

namespace Zerapet::Xml {
namespace {

struct ReferenceCase {
  std::string written;
  std::string decoded;
};

std::ostream& operator<<(std::ostream& out, const ReferenceCase& test_case) {
  return out << test_case.written;
}

class ReferenceDecodingTest : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceDecodingTest, InText) {
  XmlReader reader;
  ASSERT_TRUE(reader.Load("<a>" + GetParam().written + "</a>"));
  ASSERT_TRUE(reader.Find("a"));
  EXPECT_EQ(reader.ReadText(), GetParam().decoded);
}

TEST_P(ReferenceDecodingTest, InAttributeValue) {
  XmlReader reader;
  ASSERT_TRUE(reader.Load("<a v=\"" + GetParam().written + "\"/>"));
  ASSERT_TRUE(reader.Find("a"));
  EXPECT_EQ(reader.ReadAttribute("v"), GetParam().decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Named, ReferenceDecodingTest,
    testing::Values(ReferenceCase{"&amp;&lt;&gt;&apos;&#39;", "&<>''"}, ReferenceCase{"&AMP;", "&"},
                    ReferenceCase{"&Lt;", "<"}, ReferenceCase{"&Auml;", "\xC3\x84"},
                    ReferenceCase{"&auml;", "\xC3\xA4"}, ReferenceCase{"&AUML;", "\xC3\x84"},
                    ReferenceCase{"&aUML;", "\xC3\x84"},
                    ReferenceCase{"&rArr;&rarr;&RARR;", "\xE2\x87\x92\xE2\x86\x92\xE2\x87\x92"},
                    ReferenceCase{"&Dagger;&dagger;&DAGGER;",
                                  "\xE2\x80\xA1\xE2\x80\xA0\xE2\x80\xA1"},
                    ReferenceCase{"&nbsp;", "\xC2\xA0"}, ReferenceCase{"&euro;", "\xE2\x82\xAC"},
                    ReferenceCase{"&thetasym;", "\xCF\x91"}, ReferenceCase{"&nosuch;", "&nosuch;"},
                    ReferenceCase{"&amp;amp;", "&amp;"}, ReferenceCase{"&&amp;", "&&"},
                    ReferenceCase{"& amp;", "& amp;"}, ReferenceCase{"&amp", "&amp"},
                    ReferenceCase{"&;", "&;"}, ReferenceCase{"a & b", "a & b"},
                    ReferenceCase{"&\xC3\xA9;", "&\xC3\xA9;"}));

INSTANTIATE_TEST_SUITE_P(
    Numeric, ReferenceDecodingTest,
    testing::Values(
        ReferenceCase{"&#65;", "A"}, ReferenceCase{"&#x41;&#x6a;&#x6A;", "Ajj"},
        ReferenceCase{"&#x4E2D;", "\xE4\xB8\xAD"}, ReferenceCase{"&#20013;", "\xE4\xB8\xAD"},
        ReferenceCase{"&#x7F;&#x80;", "\x7F\xC2\x80"},
        ReferenceCase{"&#x7FF;&#x800;", "\xDF\xBF\xE0\xA0\x80"},
        ReferenceCase{"&#xFFFF;&#x10000;", "\xEF\xBF\xBF\xF0\x90\x80\x80"},
        ReferenceCase{"&#x1F600;", "\xF0\x9F\x98\x80"},
        ReferenceCase{"&#x10FFFF;", "\xF4\x8F\xBF\xBF"}, ReferenceCase{"&#x110000;", "&#x110000;"},
        ReferenceCase{"&#1114112;", "&#1114112;"}, ReferenceCase{"&#xD800;", "\xEF\xBF\xBD"},
        ReferenceCase{"&#0;", "&#0;"}, ReferenceCase{"&#x0;", "&#x0;"},
        ReferenceCase{"&#000;", "&#000;"}, ReferenceCase{"&#X41;", "&#X41;"},
        ReferenceCase{"&#;", "&#;"}, ReferenceCase{"&#x;", "&#x;"}, ReferenceCase{"&#6a;", "&#6a;"},
        ReferenceCase{"&#-1;", "&#-1;"}, ReferenceCase{"&#xG1;", "&#xG1;"}));

// At most nine characters may stand between '&' and ';'.
INSTANTIATE_TEST_SUITE_P(Length, ReferenceDecodingTest,
                         testing::Values(ReferenceCase{"&#00000065;", "A"},
                                         ReferenceCase{"&#000000065;", "&#000000065;"},
                                         ReferenceCase{"&#x000041;", "A"},
                                         ReferenceCase{"&abcdefghi;", "&abcdefghi;"},
                                         ReferenceCase{"&amp is long;", "&amp is long;"},
                                         ReferenceCase{"&nosuch__;&amp;", "&nosuch__;&"}));

// ---- The entity set -------------------------------------------------------

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return lower;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  });
  return upper;
}

TEST(HtmlEntities, SetHas253NamesSortedWithoutCase) {
  const auto entities = AllHtmlEntities();
  ASSERT_EQ(entities.size(), 253U);
  for (std::size_t i = 1; i < entities.size(); ++i) {
    const std::string previous = Lower(entities[i - 1].name);
    const std::string current = Lower(entities[i].name);
    ASSERT_TRUE(previous < current ||
                (previous == current && entities[i - 1].name < entities[i].name))
        << entities[i - 1].name << " " << entities[i].name;
  }
}

TEST(HtmlEntities, EveryNameWrittenExactlyIsTaken) {
  for (const HtmlEntity& entity : AllHtmlEntities()) {
    EXPECT_EQ(LookupHtmlEntity(entity.name), entity.code_point) << entity.name;
    EXPECT_NE(entity.code_point, 0U);
  }
}

TEST(HtmlEntities, SixtyFourCasePairsPreferTheCapital) {
  const auto entities = AllHtmlEntities();
  int pairs = 0;
  for (std::size_t i = 1; i < entities.size(); ++i) {
    if (Lower(entities[i - 1].name) != Lower(entities[i].name)) continue;
    ++pairs;
    const HtmlEntity& capital = entities[i - 1];
    EXPECT_NE(capital.name, Lower(capital.name));
    EXPECT_EQ(LookupHtmlEntity(Upper(capital.name)), capital.code_point) << capital.name;
    EXPECT_EQ(LookupHtmlEntity(entities[i].name), entities[i].code_point);
  }
  EXPECT_EQ(pairs, 64);
}

TEST(HtmlEntities, KnownCodePoints) {
  const struct {
    const char* name;
    char32_t code_point;
  } kKnown[] = {{"quot", 0x22},   {"amp", 0x26},      {"lt", 0x3C},       {"gt", 0x3E},
                {"apos", 0x27},   {"nbsp", 0xA0},     {"copy", 0xA9},     {"yuml", 0xFF},
                {"Yuml", 0x178},  {"OElig", 0x152},   {"fnof", 0x192},    {"Alpha", 0x391},
                {"omega", 0x3C9}, {"bull", 0x2022},   {"euro", 0x20AC},   {"trade", 0x2122},
                {"lArr", 0x21D0}, {"hearts", 0x2665}, {"rsaquo", 0x203A}, {"lang", 0x2329}};
  for (const auto& known : kKnown) {
    EXPECT_EQ(LookupHtmlEntity(known.name), known.code_point) << known.name;
  }
  EXPECT_EQ(LookupHtmlEntity(""), 0U);
  EXPECT_EQ(LookupHtmlEntity("nosuch"), 0U);
  EXPECT_EQ(LookupHtmlEntity("ampx"), 0U);
}

}  // namespace
}  // namespace Zerapet::Xml
