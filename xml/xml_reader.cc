#include "xml/xml_reader.h"

#include <limits>
#include <new>

#include "xml/markup_scan.h"
#include "xml/reference_decoder.h"

namespace Zerapet::Xml {

using impl::ElementRecord;
using impl::kNoElement;
using impl::kNoPosition;
using impl::Markup;
using impl::MarkupKind;

namespace {

// Offsets are kept in 32 bits; the last value marks "none".
constexpr std::size_t kMaxTextSize = std::numeric_limits<std::uint32_t>::max() - 1;

std::uint32_t Offset32(std::size_t offset) { return static_cast<std::uint32_t>(offset); }

std::string_view UnterminatedKind(MarkupKind kind) {
  switch (kind) {
    case MarkupKind::kStartTag:
      return markup::kStartTag;
    case MarkupKind::kEndTag:
      return markup::kEndTag;
    case MarkupKind::kComment:
      return markup::kComment;
    case MarkupKind::kCDataSection:
      return markup::kCDataSection;
    case MarkupKind::kProcessingInstruction:
      return markup::kProcessingInstruction;
    case MarkupKind::kDocumentType:
      return markup::kDocumentType;
    case MarkupKind::kSyntaxError:
      break;
  }
  return {};
}

}  // namespace

// ---- Loading --------------------------------------------------------------

bool XmlReader::Load(std::string_view text) {
  const char* own_begin = owned_text_.data();
  const char* own_end = own_begin + owned_text_.size();
  if (!owned_text_.empty() && text.data() >= own_begin && text.data() < own_end) {
    // A view into the text this reader owns: keep it by taking a copy first.
    return Load(std::string(text));
  }
  owned_text_ = std::string();
  text_ = text;
  return Parse();
}

bool XmlReader::Load(std::string&& text) {
  owned_text_ = std::move(text);
  text_ = owned_text_;
  return Parse();
}

bool XmlReader::Parse() {
  table_.Clear();
  problems_.clear();
  problems_.shrink_to_fit();
  first_top_ = last_top_ = kNoElement;
  parent_ = current_ = kNoElement;
  well_formed_ = false;
  if (text_.size() > kMaxTextSize) return false;
  try {
    Scan();
    table_.ShrinkToFit();
  } catch (const std::bad_alloc&) {
    table_.Clear();
    first_top_ = last_top_ = kNoElement;
    problems_.clear();
  }
  open_.clear();
  open_.shrink_to_fit();
  open_name_counts_.clear();
  counting_open_names_ = false;
  well_formed_ = first_top_ != kNoElement && problems_.empty();
  return well_formed_;
}

void XmlReader::Scan() {
  const std::string_view text = text_;
  const std::size_t size = text.size();
  std::size_t pos = 0;
  while (pos < size) {
    const std::size_t at = impl::FindByte(text, pos, '<');
    if (at == kNoPosition) break;
    const Markup markup = impl::ScanMarkup(text, at);
    if (markup.kind == MarkupKind::kSyntaxError) {
      // The '<' is taken as character data.
      AddProblem(markup.problem, {}, {}, at);
      pos = at + 1;
      continue;
    }
    if (markup.close == kNoPosition) {
      std::string_view element;
      if (markup.kind == MarkupKind::kStartTag) {
        element = text.substr(at + 1, markup.name_end - at - 1);
      } else if (markup.kind == MarkupKind::kEndTag) {
        element = text.substr(at + 2, markup.name_end - at - 2);
      }
      AddProblem(problem::kUnterminatedTagSyntax, UnterminatedKind(markup.kind), element, at);
      break;
    }
    if (markup.kind == MarkupKind::kStartTag) {
      OpenStartTag(at, markup.name_end, markup.close, markup.empty_element);
    } else if (markup.kind == MarkupKind::kEndTag) {
      CloseEndTag(at, text.substr(at + 2, markup.name_end - at - 2));
    }
    pos = markup.close + 1;
  }
  // Elements still open at the end keep everything up to the end as content.
  for (const OpenElement& open : open_) {
    const ElementRecord& record = table_[open.index];
    AddProblem(problem::kUnendedStartTag, {}, OpenName(open), record.start);
  }
  for (const OpenElement& open : open_) table_[open.index].content_end = Offset32(size);
  if (first_top_ == kNoElement) AddProblem(problem::kNoRootElement, {}, {}, size);
}

void XmlReader::OpenStartTag(std::size_t at, std::size_t name_end, std::size_t close, bool empty) {
  const std::uint32_t index = table_.Append();
  ElementRecord& record = table_[index];
  record.start = Offset32(at);
  record.content_begin = Offset32(close + 1);
  record.content_end = record.content_begin;
  record.first_child = kNoElement;
  record.next_sibling = kNoElement;
  if (open_.empty()) {
    record.parent = kNoElement;
    record.previous_sibling = last_top_;
    if (last_top_ == kNoElement) {
      first_top_ = index;
    } else {
      table_[last_top_].next_sibling = index;
      AddProblem(problem::kRootHasSibling, {}, text_.substr(at + 1, name_end - at - 1), at);
    }
    last_top_ = index;
  } else {
    OpenElement& parent = open_.back();
    record.parent = parent.index;
    record.previous_sibling = parent.last_child;
    if (parent.last_child == kNoElement) {
      table_[parent.index].first_child = index;
    } else {
      table_[parent.last_child].next_sibling = index;
    }
    parent.last_child = index;
  }
  if (!empty) PushOpen({index, kNoElement, Offset32(name_end)});
}

void XmlReader::CloseEndTag(std::size_t at, std::string_view name) {
  if (!open_.empty() && OpenName(open_.back()) == name) {
    table_[open_.back().index].content_end = Offset32(at);
    PopOpen();
    return;
  }
  if (!open_.empty() && !counting_open_names_) StartCountingOpenNames();
  const auto counted = open_name_counts_.find(name);
  if (counted == open_name_counts_.end() || counted->second == 0) {
    AddProblem(problem::kLoneEndTag, {}, name, at);
    return;
  }
  std::size_t match = open_.size() - 1;
  while (OpenName(open_[match]) != name) --match;
  CloseWithUnended(match, at);
}

// Closes open_[match] at the end tag at `end_tag_at`. Every element opened
// inside it and still open is unended: it keeps no content, and what was
// written inside it moves up to follow it under the closed element. Going
// from the outermost down, each moved element is moved once.
void XmlReader::CloseWithUnended(std::size_t match, std::size_t end_tag_at) {
  const std::uint32_t closed = open_[match].index;
  for (std::size_t k = match + 1; k < open_.size(); ++k) {
    const OpenElement& open = open_[k];
    ElementRecord& unended = table_[open.index];
    AddProblem(problem::kUnendedStartTag, {}, OpenName(open), unended.start);
    unended.content_end = unended.content_begin;
    const std::uint32_t first_moved = unended.first_child;
    if (first_moved == kNoElement) continue;
    unended.first_child = kNoElement;
    unended.next_sibling = first_moved;
    table_[first_moved].previous_sibling = open.index;
    for (std::uint32_t child = first_moved; child != kNoElement;
         child = table_[child].next_sibling) {
      table_[child].parent = closed;
    }
  }
  table_[closed].content_end = Offset32(end_tag_at);
  while (open_.size() > match) PopOpen();
}

void XmlReader::PushOpen(const OpenElement& open) {
  open_.push_back(open);
  if (counting_open_names_) ++open_name_counts_[OpenName(open)];
}

void XmlReader::PopOpen() {
  if (counting_open_names_) --open_name_counts_[OpenName(open_.back())];
  open_.pop_back();
}

void XmlReader::StartCountingOpenNames() {
  counting_open_names_ = true;
  for (const OpenElement& open : open_) ++open_name_counts_[OpenName(open)];
}

std::string_view XmlReader::OpenName(const OpenElement& open) const {
  const std::size_t begin = table_[open.index].start + 1;
  return text_.substr(begin, open.name_end - begin);
}

void XmlReader::AddProblem(std::string_view name, std::string_view markup_kind,
                           std::string_view element, std::size_t offset) {
  problems_.push_back({name, markup_kind, element, offset});
}

std::size_t XmlReader::MemoryBytes() const {
  return table_.MemoryBytes() + problems_.capacity() * sizeof(XmlProblem);
}

// ---- Cursor ---------------------------------------------------------------

std::string_view XmlReader::NameAt(std::uint32_t index) const {
  const std::size_t begin = table_[index].start + 1;
  return text_.substr(begin, impl::ElementNameEnd(text_, begin) - begin);
}

bool XmlReader::NameEquals(std::uint32_t index, std::string_view name) const {
  const std::size_t begin = table_[index].start + 1;
  const std::size_t end = begin + name.size();
  if (name.empty() || end >= text_.size()) return false;
  return text_.compare(begin, name.size(), name) == 0 &&
         impl::HasClass(text_[end], impl::kTagNameStop);
}

std::uint32_t XmlReader::FirstCandidate() const {
  if (current_ != kNoElement) return table_[current_].next_sibling;
  if (parent_ != kNoElement) return table_[parent_].first_child;
  return first_top_;
}

bool XmlReader::Find(std::string_view name) {
  for (std::uint32_t index = FirstCandidate(); index != kNoElement;
       index = table_[index].next_sibling) {
    if (NameEquals(index, name)) {
      current_ = index;
      return true;
    }
  }
  return false;
}

bool XmlReader::FindNext() {
  const std::uint32_t index = FirstCandidate();
  if (index == kNoElement) return false;
  current_ = index;
  return true;
}

bool XmlReader::Enter() {
  if (current_ == kNoElement) return false;
  parent_ = current_;
  current_ = kNoElement;
  return true;
}

bool XmlReader::Leave() {
  if (parent_ == kNoElement) return false;
  current_ = parent_;
  parent_ = table_[parent_].parent;
  return true;
}

// ---- Reading --------------------------------------------------------------

std::string_view XmlReader::ReadName() const {
  return current_ == kNoElement ? std::string_view() : NameAt(current_);
}

std::string XmlReader::ReadAttribute(std::string_view name) const {
  std::string value;
  ReadAttribute(name, value);
  return value;
}

bool XmlReader::ReadAttribute(std::string_view name, std::string& value) const {
  value.clear();
  if (current_ == kNoElement) return false;
  const std::string_view text = text_;
  bool found = false;
  bool empty = false;
  const std::size_t begin = table_[current_].start + 1;
  impl::WalkAttributes(
      text, impl::ElementNameEnd(text, begin), empty, [&](const impl::AttributeSpan& span) {
        if (text.substr(span.name_begin, span.name_end - span.name_begin) != name) {
          return true;
        }
        AppendDecoded(value, text.substr(span.value_begin, span.value_end - span.value_begin));
        found = true;
        return false;
      });
  return found;
}

bool XmlReader::ReadAttributeAt(std::size_t index, std::string& name, std::string& value) const {
  name.clear();
  value.clear();
  if (current_ == kNoElement) return false;
  const std::string_view text = text_;
  std::size_t position = 0;
  bool found = false;
  bool empty = false;
  const std::size_t begin = table_[current_].start + 1;
  impl::WalkAttributes(
      text, impl::ElementNameEnd(text, begin), empty, [&](const impl::AttributeSpan& span) {
        if (position++ != index) return true;
        name.assign(text.substr(span.name_begin, span.name_end - span.name_begin));
        AppendDecoded(value, text.substr(span.value_begin, span.value_end - span.value_begin));
        found = true;
        return false;
      });
  return found;
}

std::string XmlReader::ReadText() const {
  std::string text;
  ReadText(text);
  return text;
}

void XmlReader::ReadText(std::string& out) const {
  out.clear();
  if (current_ == kNoElement) return;
  const ElementRecord& record = table_[current_];
  if (record.first_child != kNoElement) return;
  // Markup inside is scanned exactly as Load did; the content holds no
  // start tags, only character data, CDATA, comments, processing
  // instructions, stray end tags and '<' taken as character data.
  const std::string_view content = text_.substr(0, record.content_end);
  std::size_t pos = record.content_begin;
  while (pos < content.size()) {
    const std::size_t at = impl::FindByte(content, pos, '<');
    if (at == kNoPosition) break;
    AppendDecoded(out, content.substr(pos, at - pos));
    const Markup markup = impl::ScanMarkup(text_, at);
    if (markup.kind == MarkupKind::kSyntaxError) {
      out.push_back('<');
      pos = at + 1;
      continue;
    }
    if (markup.close == kNoPosition || markup.close >= content.size()) return;
    if (markup.kind == MarkupKind::kCDataSection) {
      out.append(impl::CDataContent(text_, at, markup.close));
    }
    pos = markup.close + 1;
  }
  if (pos < content.size()) AppendDecoded(out, content.substr(pos));
}

}  // namespace Zerapet::Xml
