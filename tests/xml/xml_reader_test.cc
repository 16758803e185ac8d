#include "xml/xml_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace Zerapet::Xml {
namespace {

// ---- Well-formedness and problems -----------------------------------------

struct ExpectedProblem {
  std::string name;
  std::string markup;
  std::string element;
  std::size_t offset;
  bool operator==(const ExpectedProblem&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ExpectedProblem& problem) {
  return out << problem.name << " markup=" << problem.markup << " element=" << problem.element
             << " offset=" << problem.offset;
}

struct LoadCase {
  const char* label;
  std::string text;
  std::vector<ExpectedProblem> problems;  // empty: well-formed
};

std::ostream& operator<<(std::ostream& out, const LoadCase& test_case) {
  return out << test_case.label;
}

class LoadProblemsTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadProblemsTest, RecordsExactProblems) {
  const LoadCase& test_case = GetParam();
  XmlReader reader;
  const bool well_formed = reader.Load(test_case.text);
  std::vector<ExpectedProblem> found;
  for (const XmlProblem& problem : reader.problems()) {
    found.push_back({std::string(problem.name), std::string(problem.markup),
                     std::string(problem.element), problem.offset});
  }
  EXPECT_EQ(found, test_case.problems);
  EXPECT_EQ(well_formed, test_case.problems.empty());
  EXPECT_EQ(reader.well_formed(), well_formed);
  // After Load the cursor stands at the document level with no element.
  EXPECT_FALSE(reader.has_current());
  EXPECT_FALSE(reader.has_parent());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadProblemsTest,
    testing::Values(
        LoadCase{
            "bom_and_declaration",
            std::string("\xEF\xBB\xBF") + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>\n",
            {}},
        LoadCase{"comments_and_pi_around_root",
                 "<?xml version='1.0'?><!-- c --><a>x</a><!-- after -->\n<?pi x?>",
                 {}},
        LoadCase{"doctype_with_internal_subset", "<!DOCTYPE a [<!ENTITY x '>'>]><a/>", {}},
        LoadCase{"gt_inside_quoted_attribute", "<a b='>' c=\"x>y\">t</a>", {}},
        LoadCase{"cdata_with_markup_inside", "<a><![CDATA[<b></c>]]></a>", {}},
        LoadCase{"two_roots", "<a/><b/>", {{"root_has_sibling", "", "b", 4}}},
        LoadCase{"three_roots",
                 "<a/><b/><c/>",
                 {{"root_has_sibling", "", "b", 4}, {"root_has_sibling", "", "c", 8}}},
        LoadCase{"unclosed_child", "<a><b></a>", {{"unended_start_tag", "", "b", 3}}},
        LoadCase{"two_unclosed_children",
                 "<a><b><c></a>",
                 {{"unended_start_tag", "", "b", 3}, {"unended_start_tag", "", "c", 6}}},
        LoadCase{"stray_end_tag", "<a></b></a>", {{"lone_end_tag", "", "b", 3}}},
        LoadCase{"end_tag_after_root", "<a>x</a>junk</b>", {{"lone_end_tag", "", "b", 12}}},
        LoadCase{"end_tag_without_any_element",
                 "</a>",
                 {{"lone_end_tag", "", "a", 0}, {"no_root_element", "", "", 4}}},
        LoadCase{"end_tag_case_differs",
                 "<a></A>",
                 {{"lone_end_tag", "", "A", 3}, {"unended_start_tag", "", "a", 0}}},
        LoadCase{"stray_then_enclosing_end_tag",
                 "<r><a></x><b><c></a></r>",
                 {{"lone_end_tag", "", "x", 6},
                  {"unended_start_tag", "", "b", 10},
                  {"unended_start_tag", "", "c", 13}}},
        LoadCase{"root_never_ended", "<a><b></b>", {{"unended_start_tag", "", "a", 0}}},
        LoadCase{"empty_text", "", {{"no_root_element", "", "", 0}}},
        LoadCase{"only_character_data", "  text only ", {{"no_root_element", "", "", 12}}},
        LoadCase{"only_declaration", "<?xml version='1.0'?>", {{"no_root_element", "", "", 21}}},
        LoadCase{
            "unterminated_comment",
            "<a><!-- x",
            {{"unterminated_tag_syntax", "comment", "", 3}, {"unended_start_tag", "", "a", 0}}},
        LoadCase{
            "unterminated_start_tag",
            "<a b='>",
            {{"unterminated_tag_syntax", "start_tag", "a", 0}, {"no_root_element", "", "", 7}}},
        LoadCase{
            "unterminated_child_start_tag",
            "<a><b x=\"1\"",
            {{"unterminated_tag_syntax", "start_tag", "b", 3}, {"unended_start_tag", "", "a", 0}}},
        LoadCase{
            "unterminated_end_tag",
            "<a></a",
            {{"unterminated_tag_syntax", "end_tag", "a", 3}, {"unended_start_tag", "", "a", 0}}},
        LoadCase{"unterminated_cdata",
                 "<a><![CDATA[x</a>",
                 {{"unterminated_tag_syntax", "cdata_section", "", 3},
                  {"unended_start_tag", "", "a", 0}}},
        LoadCase{"unterminated_processing_instruction",
                 "<?xml ",
                 {{"unterminated_tag_syntax", "processing_instruction", "", 0},
                  {"no_root_element", "", "", 6}}},
        LoadCase{
            "unterminated_document_type",
            "<!DOCTYPE a [<!ENTITY x 'y'>]",
            {{"unterminated_tag_syntax", "document_type", "", 0}, {"no_root_element", "", "", 29}}},
        LoadCase{"less_than_before_digit", "<a>1 <2</a>", {{"first_tag_syntax", "", "", 5}}},
        LoadCase{"less_than_before_blank", "<a>1 < 2</a>", {{"first_tag_syntax", "", "", 5}}},
        LoadCase{"less_than_at_end",
                 "<a><",
                 {{"first_tag_syntax", "", "", 3}, {"unended_start_tag", "", "a", 0}}},
        LoadCase{"single_hyphen_comment", "<a><!-x--></a>", {{"comment_tag_syntax", "", "", 3}}},
        LoadCase{"bracket_without_c", "<a><![x]></a>", {{"cdata_section_syntax", "", "", 3}}},
        LoadCase{"other_exclamation", "<a><!x></a>", {{"exclamation_tag_syntax", "", "", 3}}},
        LoadCase{"bare_exclamation", "<a><!></a>", {{"exclamation_tag_syntax", "", "", 3}}},
        LoadCase{"misspelt_doctype", "<!DOCTYP a><a/>", {{"doctype_tag_syntax", "", "", 0}}}),
    [](const testing::TestParamInfo<LoadCase>& param_info) {
      return std::string(param_info.param.label);
    });

TEST(XmlReaderLoad, ReloadReplacesEverything) {
  XmlReader reader;
  EXPECT_FALSE(reader.Load("<a><b></a>"));
  EXPECT_EQ(reader.problems().size(), 1U);
  ASSERT_TRUE(reader.Load("<c/>"));
  EXPECT_TRUE(reader.problems().empty());
  EXPECT_EQ(reader.element_count(), 1U);
  EXPECT_FALSE(reader.Find("a"));
  EXPECT_TRUE(reader.Find("c"));
}

TEST(XmlReaderLoad, ViewIsNotCopied) {
  const std::string text = "<a>" + std::string(1000, 'x') + "</a>";
  XmlReader reader;
  ASSERT_TRUE(reader.Load(std::string_view(text)));
  EXPECT_EQ(reader.text().data(), text.data());
}

TEST(XmlReaderLoad, OwnedTextIsMovedIn) {
  std::string text = "<a>" + std::string(1000, 'x') + "</a>";
  // The address only, compared after the move: the buffer must be the same.
  const auto buffer = reinterpret_cast<std::uintptr_t>(text.data());
  XmlReader reader;
  ASSERT_TRUE(reader.Load(std::move(text)));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(reader.text().data()), buffer);
  ASSERT_TRUE(reader.Find("a"));
  EXPECT_EQ(reader.ReadText(), std::string(1000, 'x'));
}

TEST(XmlReaderLoad, ShortOwnedTextStaysReadable) {
  XmlReader reader;
  ASSERT_TRUE(reader.Load(std::string("<a x='1'>t</a>")));
  ASSERT_TRUE(reader.Find("a"));
  EXPECT_EQ(reader.ReadAttribute("x"), "1");
  EXPECT_EQ(reader.ReadText(), "t");
}

TEST(XmlReaderLoad, ReloadFromItsOwnText) {
  XmlReader reader;
  EXPECT_FALSE(reader.Load(std::string("<a>t</a><b/>")));
  ASSERT_TRUE(reader.Load(reader.text().substr(0, 8)));
  ASSERT_TRUE(reader.Find("a"));
  EXPECT_EQ(reader.ReadText(), "t");
}

TEST(XmlReaderLoad, TableStaysWithinBudget) {
  std::string text = "<r>";
  for (int i = 0; i < 20000; ++i) text += "<e a='1'/>";
  text += "</r>";
  XmlReader reader;
  ASSERT_TRUE(reader.Load(text));
  EXPECT_EQ(reader.element_count(), 20001U);
  EXPECT_LE(reader.MemoryBytes(), reader.element_count() * 40);
}

TEST(XmlReaderLoad, DeepNestingIsWalkable) {
  constexpr int kDepth = 100000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<d>";
  text += "bottom";
  for (int i = 0; i < kDepth; ++i) text += "</d>";
  XmlReader reader;
  ASSERT_TRUE(reader.Load(text));
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_TRUE(reader.Find("d"));
    ASSERT_TRUE(reader.Enter());
  }
  EXPECT_FALSE(reader.FindNext());
  ASSERT_TRUE(reader.Leave());
  EXPECT_EQ(reader.ReadText(), "bottom");
}

TEST(XmlReaderLoad, ManyStrayEndTagsInsideDeepNesting) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "<d>";
  for (int i = 0; i < 20000; ++i) text += "</x>";
  XmlReader reader;
  EXPECT_FALSE(reader.Load(text));
  EXPECT_EQ(reader.problems().size(), 40000U);
  EXPECT_EQ(reader.problems().front().name, problem::kLoneEndTag);
  EXPECT_EQ(reader.problems().back().name, problem::kUnendedStartTag);
}

// ---- Unended elements -----------------------------------------------------

TEST(XmlReaderUnended, ContentMovesUpToTheClosedElement) {
  XmlReader reader;
  EXPECT_FALSE(reader.Load("<a><b>text<c/><d><e/></d></a>"));
  ASSERT_TRUE(reader.Find("a"));
  ASSERT_TRUE(reader.Enter());
  std::vector<std::string> names;
  while (reader.FindNext()) names.emplace_back(reader.ReadName());
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c", "d"}));
  reader.Reset();
  ASSERT_TRUE(reader.Find("b"));
  EXPECT_EQ(reader.ReadText(), "");
  ASSERT_TRUE(reader.Enter());
  EXPECT_FALSE(reader.FindNext());
  ASSERT_TRUE(reader.Leave());
  ASSERT_TRUE(reader.Find("d"));
  ASSERT_TRUE(reader.Enter());
  ASSERT_TRUE(reader.Find("e"));
  ASSERT_TRUE(reader.Leave());
  ASSERT_TRUE(reader.Leave());
  EXPECT_EQ(reader.ReadName(), "a");
}

TEST(XmlReaderUnended, NestedUnendedElementsAllMoveToTheClosedOne) {
  XmlReader reader;
  EXPECT_FALSE(reader.Load("<r><a><b><x/><c><y/></a><z/></r>"));
  ASSERT_TRUE(reader.Find("r"));
  ASSERT_TRUE(reader.Enter());
  ASSERT_TRUE(reader.Find("a"));
  ASSERT_TRUE(reader.Enter());
  std::vector<std::string> names;
  while (reader.FindNext()) names.emplace_back(reader.ReadName());
  EXPECT_EQ(names, (std::vector<std::string>{"b", "x", "c", "y"}));
  // Each moved element's parent is now a.
  reader.Reset();
  ASSERT_TRUE(reader.Find("y"));
  ASSERT_TRUE(reader.Enter());
  ASSERT_TRUE(reader.Leave());
  ASSERT_TRUE(reader.Leave());
  EXPECT_EQ(reader.ReadName(), "a");
  EXPECT_TRUE(reader.Find("z"));
}

TEST(XmlReaderUnended, ElementOpenAtTheEndKeepsTheRestAsContent) {
  XmlReader reader;
  EXPECT_FALSE(reader.Load("<a><b>tail &amp; end"));
  ASSERT_TRUE(reader.Find("a"));
  ASSERT_TRUE(reader.Enter());
  ASSERT_TRUE(reader.Find("b"));
  EXPECT_EQ(reader.ReadText(), "tail & end");
}

// ---- Cursor ---------------------------------------------------------------

class XmlReaderCursorTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        reader_.Load("<root><x id='1'/><y/><xy/><x id='2'><z>t</z><z>u</z></x><x:q/></root>"));
  }
  XmlReader reader_;
};

TEST_F(XmlReaderCursorTest, FindWalksElementsOfANameInOrder) {
  ASSERT_TRUE(reader_.Find("root"));
  ASSERT_TRUE(reader_.Enter());
  ASSERT_TRUE(reader_.Find("x"));
  EXPECT_EQ(reader_.ReadAttribute("id"), "1");
  ASSERT_TRUE(reader_.Find("x"));
  EXPECT_EQ(reader_.ReadAttribute("id"), "2");
  EXPECT_FALSE(reader_.Find("x"));
  // A failed Find leaves the position where it was.
  EXPECT_EQ(reader_.ReadAttribute("id"), "2");
  EXPECT_TRUE(reader_.Find("x:q"));
}

TEST_F(XmlReaderCursorTest, FindStartsAfterTheCurrentElement) {
  ASSERT_TRUE(reader_.Find("root"));
  ASSERT_TRUE(reader_.Enter());
  ASSERT_TRUE(reader_.Find("xy"));
  ASSERT_TRUE(reader_.Find("x"));
  EXPECT_EQ(reader_.ReadAttribute("id"), "2");
  EXPECT_FALSE(reader_.Find("y"));
  reader_.Reset();
  EXPECT_TRUE(reader_.Find("y"));
}

TEST_F(XmlReaderCursorTest, NamesMatchExactly) {
  ASSERT_TRUE(reader_.Find("root"));
  ASSERT_TRUE(reader_.Enter());
  EXPECT_FALSE(reader_.Find("X"));
  EXPECT_FALSE(reader_.Find("Root"));
  EXPECT_FALSE(reader_.Find("xyz"));
  EXPECT_FALSE(reader_.Find(""));
  EXPECT_FALSE(reader_.Find("z"));  // only among the current parent's children
  EXPECT_FALSE(reader_.has_current());
}

TEST_F(XmlReaderCursorTest, TopLevelAndResetKeepTheParent) {
  EXPECT_FALSE(reader_.Find("x"));
  ASSERT_TRUE(reader_.Find("root"));
  EXPECT_FALSE(reader_.Find("root"));
  ASSERT_TRUE(reader_.Enter());
  ASSERT_TRUE(reader_.Find("x"));
  ASSERT_TRUE(reader_.Find("x"));
  reader_.Reset();
  EXPECT_TRUE(reader_.has_parent());
  ASSERT_TRUE(reader_.Find("x"));
  EXPECT_EQ(reader_.ReadAttribute("id"), "1");
}

TEST_F(XmlReaderCursorTest, EnterAndLeave) {
  EXPECT_FALSE(reader_.Enter());  // no current element
  EXPECT_FALSE(reader_.Leave());  // no parent
  ASSERT_TRUE(reader_.Find("root"));
  ASSERT_TRUE(reader_.Enter());
  EXPECT_FALSE(reader_.Enter());
  ASSERT_TRUE(reader_.Find("x"));
  ASSERT_TRUE(reader_.Find("x"));
  ASSERT_TRUE(reader_.Enter());
  ASSERT_TRUE(reader_.Find("z"));
  EXPECT_EQ(reader_.ReadText(), "t");
  ASSERT_TRUE(reader_.Find("z"));
  EXPECT_EQ(reader_.ReadText(), "u");
  ASSERT_TRUE(reader_.Leave());
  EXPECT_EQ(reader_.ReadAttribute("id"), "2");
  // The walk goes on after the element that was left.
  EXPECT_TRUE(reader_.Find("x:q"));
  ASSERT_TRUE(reader_.Leave());
  EXPECT_EQ(reader_.ReadName(), "root");
  EXPECT_FALSE(reader_.has_parent());
  EXPECT_FALSE(reader_.Leave());
  // Entering again starts before the first child.
  ASSERT_TRUE(reader_.Enter());
  EXPECT_FALSE(reader_.has_current());
  EXPECT_TRUE(reader_.FindNext());
  EXPECT_EQ(reader_.ReadName(), "x");
}

TEST_F(XmlReaderCursorTest, ReadsWithoutCurrentElementAreEmpty) {
  std::string name = "stale";
  std::string value = "stale";
  EXPECT_EQ(reader_.ReadAttribute("id"), "");
  EXPECT_FALSE(reader_.ReadAttribute("id", value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(reader_.ReadAttributeAt(0, name, value));
  EXPECT_EQ(reader_.ReadText(), "");
  EXPECT_EQ(reader_.ReadName(), "");
}

TEST(XmlReaderCursor, EmptyReaderAnswersNothing) {
  XmlReader reader;
  EXPECT_FALSE(reader.Find("a"));
  EXPECT_FALSE(reader.FindNext());
  EXPECT_FALSE(reader.Enter());
  EXPECT_FALSE(reader.Leave());
  EXPECT_EQ(reader.ReadText(), "");
  EXPECT_FALSE(reader.well_formed());
}

// ---- Attributes -----------------------------------------------------------

struct Attribute {
  std::string name;
  std::string value;
  bool operator==(const Attribute&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Attribute& attribute) {
  return out << attribute.name << "=[" << attribute.value << "]";
}

struct AttributeCase {
  const char* label;
  std::string tag;
  std::vector<Attribute> attributes;
};

std::ostream& operator<<(std::ostream& out, const AttributeCase& test_case) {
  return out << test_case.label;
}

class AttributeQuotingTest : public testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeQuotingTest, ReadsEveryAttributeInOrder) {
  const AttributeCase& test_case = GetParam();
  XmlReader reader;
  ASSERT_TRUE(reader.Load(test_case.tag)) << reader.problems().size();
  ASSERT_TRUE(reader.Find("e"));
  std::vector<Attribute> found;
  Attribute attribute;
  for (std::size_t i = 0; reader.ReadAttributeAt(i, attribute.name, attribute.value); ++i) {
    found.push_back(attribute);
  }
  EXPECT_EQ(found, test_case.attributes);
  EXPECT_EQ(attribute.name, "");  // the failed read clears its outputs
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttributeQuotingTest,
    testing::Values(
        AttributeCase{"none", "<e/>", {}}, AttributeCase{"none_with_blank", "<e >x</e>", {}},
        AttributeCase{"double", "<e a=\"1\"/>", {{"a", "1"}}},
        AttributeCase{"single", "<e a='1'/>", {{"a", "1"}}},
        AttributeCase{"unquoted", "<e a=1 b=2>x</e>", {{"a", "1"}, {"b", "2"}}},
        AttributeCase{"unquoted_before_empty_tag_end", "<e a=1/>", {{"a", "1"}}},
        AttributeCase{"unquoted_up_to_tag_end", "<e a=x>y</e>", {{"a", "x"}}},
        AttributeCase{
            "unquoted_with_quote_inside", "<e a=x\"y b='2'/>", {{"a", "x\"y"}, {"b", "2"}}},
        AttributeCase{
            "gt_in_double_quotes", "<e a=\"x > y\" b='c>d'/>", {{"a", "x > y"}, {"b", "c>d"}}},
        AttributeCase{"other_quote_inside", "<e a='\"q\"' b=\"'\"/>", {{"a", "\"q\""}, {"b", "'"}}},
        AttributeCase{
            "blanks_around_equals", "<e a = \"1\"\tb\n=\r\n'2' />", {{"a", "1"}, {"b", "2"}}},
        AttributeCase{
            "blanks_inside_value_kept", "<e a=\"  two  spaces \"/>", {{"a", "  two  spaces "}}},
        AttributeCase{
            "without_value", "<e checked a='1' b/>", {{"checked", ""}, {"a", "1"}, {"b", ""}}},
        AttributeCase{"empty_values", "<e a='' b=\"\"/>", {{"a", ""}, {"b", ""}}},
        AttributeCase{
            "slash_in_quoted_value", "<e path='a/b/' n=\"/>\"/>", {{"path", "a/b/"}, {"n", "/>"}}},
        AttributeCase{"references_decoded",
                      "<e v=\"a&amp;b &lt;&#65;&#x42;&gt;\" w='&quot;&apos;'/>",
                      {{"v", "a&b <AB>"}, {"w", "\"'"}}},
        AttributeCase{
            "case_kept", "<e DType='File' dtype='x'/>", {{"DType", "File"}, {"dtype", "x"}}},
        AttributeCase{"utf8_value",
                      "<e n='\xE4\xB8\xAD\xE6\x96\x87'/>",
                      {{"n", "\xE4\xB8\xAD\xE6\x96\x87"}}}),
    [](const testing::TestParamInfo<AttributeCase>& param_info) {
      return std::string(param_info.param.label);
    });

TEST(XmlReaderAttributes, ReadAttributeTakesTheFirstExactName) {
  XmlReader reader;
  ASSERT_TRUE(reader.Load("<e a='1' A='2' a='3' ab='4'/>"));
  ASSERT_TRUE(reader.Find("e"));
  EXPECT_EQ(reader.ReadAttribute("a"), "1");
  EXPECT_EQ(reader.ReadAttribute("A"), "2");
  EXPECT_EQ(reader.ReadAttribute("ab"), "4");
  EXPECT_EQ(reader.ReadAttribute("b"), "");
  EXPECT_EQ(reader.ReadAttribute(""), "");
  std::string value = "stale";
  EXPECT_TRUE(reader.ReadAttribute("a", value));
  EXPECT_EQ(value, "1");
  EXPECT_FALSE(reader.ReadAttribute("missing", value));
  EXPECT_EQ(value, "");
}

TEST(XmlReaderAttributes, ReadsTheCurrentElementOnly) {
  XmlReader reader;
  ASSERT_TRUE(reader.Load("<r a='root'><c a='child'/></r>"));
  ASSERT_TRUE(reader.Find("r"));
  EXPECT_EQ(reader.ReadAttribute("a"), "root");
  ASSERT_TRUE(reader.Enter());
  EXPECT_EQ(reader.ReadAttribute("a"), "");
  ASSERT_TRUE(reader.Find("c"));
  EXPECT_EQ(reader.ReadAttribute("a"), "child");
}

// ---- Text -----------------------------------------------------------------

struct TextCase {
  const char* label;
  std::string document;
  std::string text;
};

std::ostream& operator<<(std::ostream& out, const TextCase& test_case) {
  return out << test_case.label;
}

class ReadTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ReadTextTest, ReadsTheRootsText) {
  XmlReader reader;
  reader.Load(GetParam().document);
  ASSERT_TRUE(reader.Find("a"));
  EXPECT_EQ(reader.ReadText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTextTest,
    testing::Values(
        TextCase{"escaped_reference", "<a>x &amp;lt; y</a>", "x &lt; y"},
        TextCase{"cdata_only", "<a><![CDATA[a&b]]></a>", "a&b"},
        TextCase{"cdata_keeps_references", "<a><![CDATA[&amp;]]></a>", "&amp;"},
        TextCase{"empty_cdata", "<a><![CDATA[]]></a>", ""},
        TextCase{"child_element", "<a>x<b>y</b>z</a>", ""},
        TextCase{"empty_child_element", "<a>x<b/></a>", ""}, TextCase{"empty_element", "<a/>", ""},
        TextCase{"empty_content", "<a></a>", ""},
        TextCase{"comments_and_pis_skipped",
                 "<a>one<!-- c --><?pi ?>two<![CDATA[<three>]]>&#33;</a>", "onetwo<three>!"},
        TextCase{"blanks_kept", "<a>  keep \r\n\t blanks  </a>", "  keep \r\n\t blanks  "},
        TextCase{"stray_end_tag_skipped", "<a>x</b>y</a>", "xy"},
        TextCase{"bare_less_than_kept", "<a>1 < 2</a>", "1 < 2"},
        TextCase{"gt_kept", "<a>2 > 1</a>", "2 > 1"},
        TextCase{"utf8_kept", "<a>\xE4\xB8\xAD</a>", "\xE4\xB8\xAD"}),
    [](const testing::TestParamInfo<TextCase>& param_info) {
      return std::string(param_info.param.label);
    });

}  // namespace
}  // namespace Zerapet::Xml
