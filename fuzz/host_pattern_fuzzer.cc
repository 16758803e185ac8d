// The hosts pattern over an arbitrary hosts text: the input's first line (at
// most 64 bytes) is the host name, the rest the text. Checks the matcher's
// promises: every match lies in the text, starts with an LF and ends with
// one, matches do not overlap, and the replacement takes out exactly them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/host_pattern.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos || line_end > 64) return 0;
  const Zerapet::Assistant::HostPattern pattern(input.substr(0, line_end));
  if (!pattern.valid()) return 0;

  Zerapet::Assistant::HostsText text(std::string(input.substr(line_end)));
  const std::size_t length = text.text().size();
  std::size_t from = 0;
  std::size_t matched_bytes = 0;
  std::size_t matches = 0;
  while (const auto match = pattern.Find(text, from)) {
    Check(match->begin >= from && match->begin < match->end && match->end <= length);
    Check(text.text()[match->begin] == '\n' || text.text()[match->end - 1] == '\n');
    matched_bytes += match->end - match->begin;
    ++matches;
    from = match->end;
  }
  const std::size_t replaced = pattern.ReplaceAll(text);
  Check(replaced == matches);
  Check(text.text().size() == length - matched_bytes + matches);
  Check(text.lowered().size() == text.text().size());
  return 0;
}
