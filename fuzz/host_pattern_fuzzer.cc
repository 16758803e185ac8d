// The hosts pattern over an arbitrary hosts text: the input's first line (at
// most 64 bytes) is the host name, the rest the text. Checks the matcher's
// promises: every match lies in the text, matches come in order without
// overlapping, a host name without "|" (which splits the whole expression)
// gives matches that start with an LF, and the replacement takes out exactly
// the matches.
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
  const std::string_view host = input.substr(0, line_end);
  const Zerapet::Assistant::HostPattern pattern(host);
  if (!pattern.valid()) return 0;

  Zerapet::Assistant::HostsText text(std::string(input.substr(line_end)));
  // A name without any sign of an expression is looked for first as a word;
  // in a group it means the same but is matched by the expression alone.
  const bool plain = host.find_first_of("\\^$*+?()[]{}|") == std::string_view::npos;
  const Zerapet::Assistant::HostPattern grouped("(?:" + std::string(host) + ")");
  if (plain) Check(grouped.valid());
  const std::size_t length = text.text().size();
  std::size_t from = 0;
  std::size_t matched_bytes = 0;
  std::size_t matches = 0;
  while (true) {
    const auto match = pattern.Find(text, from);
    if (plain) {
      const auto same = grouped.Find(text, from);
      Check(match.has_value() == same.has_value());
      if (match) Check(match->begin == same->begin && match->end == same->end);
    }
    if (!match) break;
    Check(match->begin >= from && match->begin <= match->end && match->end <= length);
    if (host.find('|') == std::string_view::npos) {
      Check(match->begin < match->end && text.text()[match->begin] == '\n');
    }
    matched_bytes += match->end - match->begin;
    ++matches;
    from = match->end > match->begin ? match->end : match->end + 1;
  }
  const std::size_t replaced = pattern.ReplaceAll(text);
  Check(replaced == matches);
  Check(text.text().size() == length - matched_bytes + matches);
  Check(text.lowered().size() == text.text().size());
  return 0;
}
