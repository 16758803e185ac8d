// The named character references understood in text and attribute values:
// the character entities of HTML 4.01 together with "apos".
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace Zerapet::Xml {

inline constexpr std::size_t kHtmlEntityCount = 253;

struct HtmlEntity {
  std::string_view name;
  char32_t code_point;
};

// The whole set, sorted by name with ASCII letters lower-cased; two names
// that differ only in case stand together, the one with the capital first.
std::span<const HtmlEntity> AllHtmlEntities();

// Looks up an entity name. A name written exactly as in the set wins;
// otherwise letters are compared without regard to case, and where that
// matches two names differing only in case ("Auml" and "auml") the one
// with the capital letter is taken. Answers the code point, or 0 when the
// name is not in the set.
char32_t LookupHtmlEntity(std::string_view name);

}  // namespace Zerapet::Xml
