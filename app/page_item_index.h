// Which configuration-document item each row of the page shows: page item
// index to the item's position in the document's item list. Written by the
// configuration load on the background worker, read by item checks on other
// threads; every operation takes a small lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace Zerapet::App {

class PageItemIndex {
 public:
  // Records (or overwrites) the position shown at `page_index`. Entries are
  // never removed: a later load rewrites the indices it publishes and leaves
  // higher ones from an earlier load in place.
  void Set(std::int32_t page_index, std::size_t position);
  // The position shown at `page_index`; none when nothing was recorded.
  std::optional<std::size_t> Find(std::int32_t page_index) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::int32_t, std::size_t> positions_;
};

}  // namespace Zerapet::App
