// A process environment block with Windows' rules: names compared without
// regard to case, %NAME% expansion.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zerapet::Platform {

struct ExpandResult {
  std::u16string text;       // the expansion (cut to the buffer when it did not fit)
  std::size_t required = 0;  // units needed including the terminator
  bool fits = true;          // false when `required` exceeds the buffer
};

class EnvironmentVariables {
 public:
  void Set(std::u16string_view name, std::u16string value);
  void Remove(std::u16string_view name);
  std::optional<std::u16string> Get(std::u16string_view name) const;
  // Every variable (name as last set, value) in the order Windows sorts its
  // environment block: by the upper-cased name.
  std::vector<std::pair<std::u16string, std::u16string>> All() const;

  // ExpandEnvironmentStrings: each %NAME% of a defined variable is replaced
  // by its value; an undefined name stays as written with both percent
  // signs, and an unpaired percent sign stays as it is.
  std::u16string Expand(std::u16string_view text) const;
  // The same into a buffer of `buffer_chars` UTF-16 units (terminator
  // included), as callers with fixed buffers (260 characters) see it.
  ExpandResult Expand(std::u16string_view text, std::size_t buffer_chars) const;

 private:
  // Keyed by the upper-cased name; the value keeps the name as written.
  std::map<std::u16string, std::pair<std::u16string, std::u16string>> variables_;
};

}  // namespace Zerapet::Platform
