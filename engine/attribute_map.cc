#include "engine/attribute_map.h"

#include <algorithm>

namespace Zerapet::Assistant {

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::vector<AttributeMap::Entry>::iterator AttributeMap::LowerBound(std::string_view lower_name) {
  return std::lower_bound(
      entries_.begin(), entries_.end(), lower_name,
      [](const Entry& entry, std::string_view key) { return entry.first < key; });
}

AttributeMap::const_iterator AttributeMap::LowerBound(std::string_view lower_name) const {
  return std::lower_bound(
      entries_.begin(), entries_.end(), lower_name,
      [](const Entry& entry, std::string_view key) { return entry.first < key; });
}

void AttributeMap::Set(std::string_view name, std::string_view value) {
  if (value.empty()) return;
  std::string lower = LowerAscii(name);
  const auto position = LowerBound(lower);
  if (position != entries_.end() && position->first == lower) {
    position->second.assign(value);
  } else {
    entries_.emplace(position, std::move(lower), std::string(value));
  }
}

bool AttributeMap::Erase(std::string_view name) {
  const std::string lower = LowerAscii(name);
  const auto position = LowerBound(lower);
  if (position == entries_.end() || position->first != lower) return false;
  entries_.erase(position);
  return true;
}

const std::string& AttributeMap::GetAttribute(std::string_view name) const {
  static const std::string kEmpty;
  const std::string lower = LowerAscii(name);
  const auto position = LowerBound(lower);
  if (position == entries_.end() || position->first != lower) return kEmpty;
  return position->second;
}

bool AttributeMap::Contains(std::string_view name) const {
  const std::string lower = LowerAscii(name);
  const auto position = LowerBound(lower);
  return position != entries_.end() && position->first == lower;
}

void AttributeMap::MergeFrom(const AttributeMap& other) {
  for (const Entry& entry : other) Set(entry.first, entry.second);
}

}  // namespace Zerapet::Assistant
