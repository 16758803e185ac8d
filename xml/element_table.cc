#include "xml/element_table.h"

#include <algorithm>

namespace Zerapet::Xml::impl {

void ElementTable::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  size_ = 0;
  last_block_capacity_ = 0;
}

void ElementTable::AddBlock() {
  blocks_.push_back(std::make_unique_for_overwrite<ElementRecord[]>(kBlockSize));
  last_block_capacity_ = kBlockSize;
}

void ElementTable::ShrinkToFit() {
  const std::uint32_t used_in_last = size_ & kBlockMask;
  if (used_in_last == 0 || blocks_.empty() || last_block_capacity_ == used_in_last) {
    blocks_.shrink_to_fit();
    return;
  }
  auto exact = std::make_unique_for_overwrite<ElementRecord[]>(used_in_last);
  std::copy_n(blocks_.back().get(), used_in_last, exact.get());
  blocks_.back() = std::move(exact);
  last_block_capacity_ = used_in_last;
  blocks_.shrink_to_fit();
}

std::size_t ElementTable::MemoryBytes() const {
  if (blocks_.empty()) return 0;
  const std::size_t full_blocks = blocks_.size() - 1;
  return (full_blocks * kBlockSize + last_block_capacity_) * sizeof(ElementRecord) +
         blocks_.capacity() * sizeof(blocks_.front());
}

}  // namespace Zerapet::Xml::impl
