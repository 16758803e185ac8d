// Internal to the XML reader: recognising one piece of markup at a '<' and
// walking the attributes of a start tag. Load and the read operations share
// these so that they always agree on where markup ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Zerapet::Xml::impl {

inline constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);

// ---- Character classes ----------------------------------------------------

enum CharClass : std::uint8_t {
  kBlank = 1,         // space, tab, CR, LF
  kTagNameStop = 2,   // ends an element name: blank, '/', '>'
  kAttrNameStop = 4,  // ends an attribute name: blank, '=', '>', '/' (only before '>')
  kNameStart = 8,     // may begin an element name: letter, ':', '_', bytes from 0x80
};

constexpr std::array<std::uint8_t, 256> MakeCharClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c : {' ', '\t', '\r', '\n'}) {
    classes[static_cast<std::size_t>(c)] = kBlank | kTagNameStop | kAttrNameStop;
  }
  classes['/'] = kTagNameStop | kAttrNameStop;
  classes['>'] = kTagNameStop | kAttrNameStop;
  classes['='] = kAttrNameStop;
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] = kNameStart;
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] = kNameStart;
  classes[':'] = kNameStart;
  classes['_'] = kNameStart;
  for (int c = 0x80; c <= 0xFF; ++c) classes[static_cast<std::size_t>(c)] = kNameStart;
  return classes;
}

inline constexpr std::array<std::uint8_t, 256> kCharClasses = MakeCharClasses();

inline bool HasClass(char c, std::uint8_t mask) {
  return (kCharClasses[static_cast<unsigned char>(c)] & mask) != 0;
}
inline bool IsBlank(char c) { return HasClass(c, kBlank); }

inline std::size_t SkipBlanks(const char* data, std::size_t pos, std::size_t size) {
  while (pos < size && IsBlank(data[pos])) ++pos;
  return pos;
}

// Offset where the element name starting at `pos` ends.
inline std::size_t ElementNameEnd(std::string_view text, std::size_t pos) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  while (pos < size && !HasClass(data[pos], kTagNameStop)) ++pos;
  return pos;
}

// Offset of the first byte of `needle` at or after `pos`, or kNoPosition.
inline std::size_t FindSequence(std::string_view text, std::size_t pos, std::string_view needle) {
  if (pos > text.size()) return kNoPosition;
  const std::size_t found = text.find(needle, pos);
  return found == std::string_view::npos ? kNoPosition : found;
}

inline std::size_t FindByte(std::string_view text, std::size_t pos, char byte) {
  if (pos >= text.size()) return kNoPosition;
  const void* found = std::memchr(text.data() + pos, byte, text.size() - pos);
  if (found == nullptr) return kNoPosition;
  return static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

// ---- Attributes -----------------------------------------------------------

struct AttributeSpan {
  std::size_t name_begin;
  std::size_t name_end;
  std::size_t value_begin;
  std::size_t value_end;
};

inline constexpr std::size_t kWalkStopped = kNoPosition - 1;

// Walks the attributes of a start tag from `pos` (just after the element
// name) in the order written, calling visit(span) for each; visit answers
// false to stop early (the answer is then kWalkStopped). A value is quoted
// with '"' or '\'' (a '>' inside does not end the tag), or unquoted up to the
// next blank or the end of the tag; an attribute without '=' has an empty
// value. Answers the offset of the tag's final '>' (kNoPosition when the text
// ends first) and sets `empty` when the tag is closed by "/>".
template <class Visit>
std::size_t WalkAttributes(std::string_view text, std::size_t pos, bool& empty, Visit&& visit) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  empty = false;
  const auto ends_tag_at = [&](std::size_t at) {
    return data[at] == '>' || (data[at] == '/' && at + 1 < size && data[at + 1] == '>');
  };
  while (true) {
    pos = SkipBlanks(data, pos, size);
    if (pos >= size) return kNoPosition;
    if (data[pos] == '>') return pos;
    if (data[pos] == '/' && pos + 1 < size && data[pos + 1] == '>') {
      empty = true;
      return pos + 1;
    }
    AttributeSpan span{};
    span.name_begin = pos;
    while (pos < size &&
           !(HasClass(data[pos], kAttrNameStop) && (data[pos] != '/' || ends_tag_at(pos)))) {
      ++pos;
    }
    span.name_end = pos;
    span.value_begin = span.value_end = pos;
    const std::size_t after_name = SkipBlanks(data, pos, size);
    if (after_name < size && data[after_name] == '=') {
      pos = SkipBlanks(data, after_name + 1, size);
      if (pos >= size) return kNoPosition;
      const char first = data[pos];
      if (first == '"' || first == '\'') {
        const std::size_t close = FindByte(text, pos + 1, first);
        if (close == kNoPosition) return kNoPosition;
        span.value_begin = pos + 1;
        span.value_end = close;
        pos = close + 1;
      } else {
        span.value_begin = pos;
        while (pos < size && !IsBlank(data[pos]) && !ends_tag_at(pos)) ++pos;
        span.value_end = pos;
      }
    }
    if (!visit(span)) return kWalkStopped;
  }
}

// ---- Markup ---------------------------------------------------------------

enum class MarkupKind : std::uint8_t {
  kStartTag,
  kEndTag,
  kComment,
  kCDataSection,
  kProcessingInstruction,
  kDocumentType,
  kSyntaxError,
};

struct Markup {
  MarkupKind kind = MarkupKind::kSyntaxError;
  // Tags: where the name ends (it begins after "<" or "</").
  std::size_t name_end = 0;
  // Offset of the markup's last byte ('>'), kNoPosition when the text ends
  // before the markup is closed.
  std::size_t close = kNoPosition;
  bool empty_element = false;
  // kSyntaxError: the problem's name.
  std::string_view problem;
};

inline constexpr std::string_view kFirstTagSyntax = "first_tag_syntax";
inline constexpr std::string_view kDoctypeTagSyntax = "doctype_tag_syntax";
inline constexpr std::string_view kExclamationTagSyntax = "exclamation_tag_syntax";
inline constexpr std::string_view kCommentTagSyntax = "comment_tag_syntax";
inline constexpr std::string_view kCDataSectionSyntax = "cdata_section_syntax";

// The '>' that ends a document type declaration whose text continues at
// `pos`: quoted literals and an internal subset in brackets may hold '>'.
inline std::size_t DocumentTypeClose(std::string_view text, std::size_t pos) {
  bool in_subset = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"' || c == '\'') {
      pos = FindByte(text, pos + 1, c);
      if (pos == kNoPosition) return kNoPosition;
    } else if (c == '[') {
      in_subset = true;
    } else if (c == ']') {
      in_subset = false;
    } else if (c == '>' && !in_subset) {
      return pos;
    }
  }
  return kNoPosition;
}

// Recognises the markup whose '<' is at `at`. The byte after '<' decides:
// '/' end tag, a name start character start tag, '?' processing
// instruction, "!--" comment, "![C" CDATA section, "!D" document type.
inline Markup ScanMarkup(std::string_view text, std::size_t at) {
  const std::size_t size = text.size();
  const std::size_t next = at + 1;
  Markup markup;
  if (next >= size) {
    markup.problem = kFirstTagSyntax;
    return markup;
  }
  const char c = text[next];
  if (HasClass(c, kNameStart)) {
    markup.kind = MarkupKind::kStartTag;
    markup.name_end = ElementNameEnd(text, next + 1);
    if (markup.name_end < size && text[markup.name_end] == '>') {
      markup.close = markup.name_end;
    } else {
      markup.close = WalkAttributes(text, markup.name_end, markup.empty_element,
                                    [](const AttributeSpan&) { return true; });
    }
    return markup;
  }
  switch (c) {
    case '/':
      markup.kind = MarkupKind::kEndTag;
      markup.name_end = ElementNameEnd(text, next + 1);
      // A '/' inside the end tag's name area is part of it, not its end.
      while (markup.name_end < size && text[markup.name_end] == '/') {
        markup.name_end = ElementNameEnd(text, markup.name_end + 1);
      }
      markup.close = FindByte(text, markup.name_end, '>');
      return markup;
    case '?': {
      markup.kind = MarkupKind::kProcessingInstruction;
      const std::size_t found = FindSequence(text, next + 1, "?>");
      markup.close = found == kNoPosition ? kNoPosition : found + 1;
      return markup;
    }
    case '!':
      break;
    default:
      markup.problem = kFirstTagSyntax;
      return markup;
  }
  const char second = next + 1 < size ? text[next + 1] : '\0';
  const char third = next + 2 < size ? text[next + 2] : '\0';
  if (second == '-') {
    if (third != '-') {
      markup.problem = kCommentTagSyntax;
      return markup;
    }
    markup.kind = MarkupKind::kComment;
    const std::size_t found = FindSequence(text, next + 3, "-->");
    markup.close = found == kNoPosition ? kNoPosition : found + 2;
  } else if (second == '[') {
    if (third != 'C') {
      markup.problem = kCDataSectionSyntax;
      return markup;
    }
    markup.kind = MarkupKind::kCDataSection;
    const std::size_t found = FindSequence(text, next + 3, "]]>");
    markup.close = found == kNoPosition ? kNoPosition : found + 2;
  } else if (second == 'D') {
    if (text.substr(next + 1, 7) != "DOCTYPE" || next + 8 >= size || !IsBlank(text[next + 8])) {
      markup.problem = kDoctypeTagSyntax;
      return markup;
    }
    markup.kind = MarkupKind::kDocumentType;
    markup.close = DocumentTypeClose(text, next + 8);
  } else {
    markup.problem = kExclamationTagSyntax;
  }
  return markup;
}

// The content of a CDATA section whose '<' is at `at` and whose final '>'
// is at `close`, without its "<![CDATA[" and "]]>" brackets.
inline std::string_view CDataContent(std::string_view text, std::size_t at, std::size_t close) {
  const std::size_t end = close - 2;
  const std::size_t begin = at + 9 < end ? at + 9 : end;
  return text.substr(begin, end - begin);
}

}  // namespace Zerapet::Xml::impl
