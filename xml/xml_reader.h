// XmlReader: an in-memory, cursor-based reader of XML text.
//
// Load scans the text once into a table of elements that holds only
// offsets into the text; names, attributes and text are read from the text
// when asked for. A cursor walks the table: Find the next element of a name
// among the children of the current parent, Enter it, read its attributes
// and text, Leave it again.
//
//   XmlReader reader;
//   if (reader.Load(text) && reader.Find("checkitems") && reader.Enter()) {
//     while (reader.Find("config")) Use(reader.ReadAttribute("type"));
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/element_table.h"

namespace Zerapet::Xml {

// Names of the problems Load records.
namespace problem {
inline constexpr std::string_view kNoRootElement = "no_root_element";
inline constexpr std::string_view kRootHasSibling = "root_has_sibling";
inline constexpr std::string_view kLoneEndTag = "lone_end_tag";
inline constexpr std::string_view kUnendedStartTag = "unended_start_tag";
inline constexpr std::string_view kUnterminatedTagSyntax = "unterminated_tag_syntax";
inline constexpr std::string_view kFirstTagSyntax = "first_tag_syntax";
inline constexpr std::string_view kDoctypeTagSyntax = "doctype_tag_syntax";
inline constexpr std::string_view kExclamationTagSyntax = "exclamation_tag_syntax";
inline constexpr std::string_view kCommentTagSyntax = "comment_tag_syntax";
inline constexpr std::string_view kCDataSectionSyntax = "cdata_section_syntax";
}  // namespace problem

// Kinds of markup named by "unterminated_tag_syntax".
namespace markup {
inline constexpr std::string_view kStartTag = "start_tag";
inline constexpr std::string_view kEndTag = "end_tag";
inline constexpr std::string_view kCDataSection = "cdata_section";
inline constexpr std::string_view kProcessingInstruction = "processing_instruction";
inline constexpr std::string_view kComment = "comment";
inline constexpr std::string_view kDocumentType = "document_type";
}  // namespace markup

struct XmlProblem {
  std::string_view name;     // one of problem::k...
  std::string_view markup;   // "unterminated_tag_syntax" only: one of markup::k...; else empty
  std::string_view element;  // the element's name where a tag is concerned, else empty
  std::size_t offset = 0;    // byte offset in the text: the markup's '<', or the text's
                             // size for "no_root_element"
};

class XmlReader {
 public:
  XmlReader() = default;
  // The reader may hold views into a text it owns, so it stays in place.
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // Parses `text` and answers whether it is well-formed: at least one
  // element, exactly one at the document level, and no problem at all.
  // This form does not copy the text: the caller keeps it alive and
  // unchanged for as long as the reader is used (until the next Load).
  bool Load(std::string_view text);
  bool Load(const char* text) { return Load(text ? std::string_view(text) : std::string_view()); }
  // This form takes the text over (moved in, never copied).
  bool Load(std::string&& text);

  // Moves to the next element named exactly `name` among the current
  // parent's children (the top-level elements when there is no parent),
  // after the current element or from the first child when there is none.
  // On failure nothing changes.
  bool Find(std::string_view name);
  // As Find, for the next element whatever its name.
  bool FindNext();
  // The current element becomes the parent, with no current element.
  bool Enter();
  // The parent becomes the current element again.
  bool Leave();
  // Clears the current element; the next Find starts at the first child.
  void Reset() { current_ = impl::kNoElement; }

  // The value of the first attribute named exactly `name`, references
  // decoded; empty when absent or when there is no current element.
  std::string ReadAttribute(std::string_view name) const;
  // As above into `value` (reusing its storage); false when absent.
  bool ReadAttribute(std::string_view name, std::string& value) const;
  // The name (as written) and decoded value of the attribute at `index`, in
  // the order written; false when there are fewer attributes.
  bool ReadAttributeAt(std::size_t index, std::string& name, std::string& value) const;
  // The text of the current element: character data decoded, CDATA
  // sections unchanged, comments and processing instructions skipped;
  // empty when the element has a child element or there is none.
  std::string ReadText() const;
  void ReadText(std::string& text) const;
  // The current element's name; empty when there is none.
  std::string_view ReadName() const;

  bool has_current() const { return current_ != impl::kNoElement; }
  bool has_parent() const { return parent_ != impl::kNoElement; }
  bool well_formed() const { return well_formed_; }
  const std::vector<XmlProblem>& problems() const { return problems_; }
  std::string_view text() const { return text_; }
  std::size_t element_count() const { return table_.size(); }
  // Bytes the reader holds beyond the text: the element table and the
  // problem list.
  std::size_t MemoryBytes() const;

 private:
  struct OpenElement {
    std::uint32_t index;
    std::uint32_t last_child;
    std::uint32_t name_end;
  };

  bool Parse();
  void Scan();
  void OpenStartTag(std::size_t at, std::size_t name_end, std::size_t close, bool empty);
  void CloseEndTag(std::size_t at, std::string_view name);
  void CloseWithUnended(std::size_t match, std::size_t end_tag_at);
  void PushOpen(const OpenElement& open);
  void PopOpen();
  void StartCountingOpenNames();
  std::string_view OpenName(const OpenElement& open) const;
  void AddProblem(std::string_view name, std::string_view markup_kind, std::string_view element,
                  std::size_t offset);

  std::string_view NameAt(std::uint32_t index) const;
  bool NameEquals(std::uint32_t index, std::string_view name) const;
  std::uint32_t FirstCandidate() const;

  std::string owned_text_;
  std::string_view text_;
  impl::ElementTable table_;
  std::uint32_t first_top_ = impl::kNoElement;
  std::uint32_t last_top_ = impl::kNoElement;
  std::vector<XmlProblem> problems_;
  bool well_formed_ = false;

  // While parsing: the open elements, innermost last. Once an end tag has
  // failed to match the innermost one, open names are also counted so that
  // a stray end tag is recognised without walking the whole stack.
  std::vector<OpenElement> open_;
  std::unordered_map<std::string_view, std::uint32_t> open_name_counts_;
  bool counting_open_names_ = false;

  // The cursor.
  std::uint32_t parent_ = impl::kNoElement;
  std::uint32_t current_ = impl::kNoElement;
};

}  // namespace Zerapet::Xml
