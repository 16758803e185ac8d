// AttributeMap: the attributes of one element of the configuration
// document, kept in ascending byte order of their lower-cased names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zerapet::Assistant {

class AttributeMap {
 public:
  using Entry = std::pair<std::string, std::string>;  // lower-cased name, value
  using const_iterator = std::vector<Entry>::const_iterator;

  // Stores `value` under `name` with its ASCII letters lower-cased,
  // replacing an earlier value of that name. An empty value is not stored
  // (and leaves an earlier value in place).
  void Set(std::string_view name, std::string_view value);
  // Removes the attribute; false when it was absent.
  bool Erase(std::string_view name);
  // The value, or the empty text when absent. The name is matched without
  // regard to the case of ASCII letters.
  const std::string& GetAttribute(std::string_view name) const;
  bool Contains(std::string_view name) const;
  // Stores every attribute of `other`, later (other's) values winning.
  void MergeFrom(const AttributeMap& other);
  void Clear() { entries_.clear(); }

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  friend bool operator==(const AttributeMap&, const AttributeMap&) = default;

 private:
  std::vector<Entry>::iterator LowerBound(std::string_view lower_name);
  const_iterator LowerBound(std::string_view lower_name) const;

  std::vector<Entry> entries_;
};

// `text` with ASCII letters lower-cased.
std::string LowerAscii(std::string_view text);

}  // namespace Zerapet::Assistant
