// Internal to the XML reader: the table of elements, kept as offsets into
// the document text and stored in fixed-size blocks so that it grows
// without moving what it already holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Zerapet::Xml::impl {

inline constexpr std::uint32_t kNoElement = 0xFFFFFFFFU;

// 28 bytes per element. Offsets are bytes from the start of the text.
struct ElementRecord {
  std::uint32_t start;          // the start tag's '<'
  std::uint32_t content_begin;  // just after the start tag's '>'
  std::uint32_t content_end;    // the end tag's '<'; content_begin when there is no content
  std::uint32_t parent;         // kNoElement at the document level
  std::uint32_t first_child;
  std::uint32_t next_sibling;
  std::uint32_t previous_sibling;
};

static_assert(sizeof(ElementRecord) == 28);

// Load fills the table and then calls ShrinkToFit; nothing is appended after
// that until the next Clear.
class ElementTable {
 public:
  ElementTable() = default;
  ElementTable(const ElementTable&) = delete;
  ElementTable& operator=(const ElementTable&) = delete;

  std::uint32_t size() const { return size_; }
  ElementRecord& operator[](std::uint32_t index) {
    return blocks_[index >> kBlockShift][index & kBlockMask];
  }
  const ElementRecord& operator[](std::uint32_t index) const {
    return blocks_[index >> kBlockShift][index & kBlockMask];
  }

  // Adds an uninitialised record and answers its index.
  std::uint32_t Append() {
    if ((size_ & kBlockMask) == 0 && (size_ >> kBlockShift) == blocks_.size()) AddBlock();
    return size_++;
  }

  void Clear();
  // Gives back the unused tail of the last block once the table is complete.
  void ShrinkToFit();
  // Bytes held for the table (records and block pointers).
  std::size_t MemoryBytes() const;

 private:
  static constexpr unsigned kBlockShift = 12;
  static constexpr std::uint32_t kBlockSize = 1U << kBlockShift;
  static constexpr std::uint32_t kBlockMask = kBlockSize - 1;

  void AddBlock();

  std::vector<std::unique_ptr<ElementRecord[]>> blocks_;
  std::uint32_t size_ = 0;
  std::uint32_t last_block_capacity_ = 0;
};

}  // namespace Zerapet::Xml::impl
