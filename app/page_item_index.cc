#include "app/page_item_index.h"

namespace Zerapet::App {

void PageItemIndex::Set(std::int32_t page_index, std::size_t position) {
  std::lock_guard lock(mutex_);
  positions_[page_index] = position;
}

std::optional<std::size_t> PageItemIndex::Find(std::int32_t page_index) const {
  std::lock_guard lock(mutex_);
  const auto found = positions_.find(page_index);
  if (found == positions_.end()) return std::nullopt;
  return found->second;
}

std::size_t PageItemIndex::size() const {
  std::lock_guard lock(mutex_);
  return positions_.size();
}

}  // namespace Zerapet::App
