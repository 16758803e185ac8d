// The pattern by which the hosts check finds a line that redirects a host
// name: an LF, a run of white space, digits and dots (normally an address),
// the host name (only its dots escaped; any other character keeps its
// meaning in the expression), optional white space, then the end of the
// line or a comment followed by white space and a line end. Matching
// ignores the case of ASCII letters and runs in time linear in the text:
// RE2 does the matching, after a search for the host name itself wherever
// the name is a plain word.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace Zerapet::Assistant {

// A hosts text as the pattern searches it, with the copy that the search
// for plain names reads (ASCII letters lower-cased, everything else as is).
class HostsText {
 public:
  HostsText() = default;
  explicit HostsText(std::string text);

  const std::string& text() const { return text_; }
  const std::string& lowered() const { return lowered_; }

  // Replaces the text (and its lowered copy).
  void Assign(std::string text);

 private:
  std::string text_;
  std::string lowered_;
};

// The span [begin, end) of one match in the text.
struct HostMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
};

class HostPattern {
 public:
  // The pattern of `host` (the entry's text). Check valid(): a host text
  // that does not make an expression (an unpaired bracket, a
  // back-reference) gives an invalid pattern.
  explicit HostPattern(std::string_view host);
  ~HostPattern();
  HostPattern(const HostPattern&) = delete;
  HostPattern& operator=(const HostPattern&) = delete;

  bool valid() const { return expression_ != nullptr; }

  // The leftmost match that starts at or after `from`, matches being taken
  // leftmost-first as a backtracking engine takes them.
  std::optional<HostMatch> Find(const HostsText& text, std::size_t from = 0) const;

  // Replaces every non-overlapping match, left to right, by a single LF.
  // Answers how many were replaced.
  std::size_t ReplaceAll(HostsText& text) const;

 private:
  std::optional<HostMatch> FindPlain(const HostsText& text, std::size_t from) const;
  std::optional<HostMatch> FindAny(const HostsText& text, std::size_t from) const;

  std::unique_ptr<re2::RE2> expression_;
  // Set when the host is a plain name that cannot begin inside the leading
  // run: the lower-cased name that every match holds.
  std::string plain_name_;
};

// The expression of the pattern in the ECMAScript syntax it is defined in
// (what a std::regex with icase would be given); for tests and tools.
std::string HostPatternEcmaScript(std::string_view host);

}  // namespace Zerapet::Assistant
