#include "engine/host_pattern.h"

#include <re2/re2.h>

#include <cstring>
#include <utility>
#include <vector>

namespace Zerapet::Assistant {
namespace {

// The parts of the pattern around the host name, in ECMAScript syntax.
constexpr std::string_view kEcmaLead = "\n[\\s\\d\\.]+";
constexpr std::string_view kEcmaTail = "\\s*(\n|#.+\\s\n)";

// The same in RE2's syntax. ECMAScript's \s (as std::regex reads it in the
// "C" locale) is space, tab, LF, VT, FF and CR, where RE2's leaves out VT;
// its "." is anything but LF and CR.
constexpr std::string_view kSpaceChars = "\\t\\n\\v\\f\\r ";
constexpr std::string_view kRe2Lead = "\n[\\t\\n\\v\\f\\r 0-9.]+";
constexpr std::string_view kRe2Tail = "[\\t\\n\\v\\f\\r ]*(?:\n|#[^\\n\\r]+[\\t\\n\\v\\f\\r ]\n)";

constexpr std::string_view kMetaChars = "\\^$*+?()[]{}|";

// The characters of the leading run: white space, digits and dots.
bool IsRunChar(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case '.':
      return true;
    default:
      return c >= '0' && c <= '9';
  }
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LoweredCopy(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = LowerAscii(c);
  return lowered;
}

std::string EscapedByte(unsigned char byte) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out = "\\x";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0F]);
  return out;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The host's part of the expression: every "." escaped, as the pattern is
// defined.
std::string EscapeDots(std::string_view host) {
  std::string out;
  out.reserve(host.size() + 8);
  for (const char c : host) {
    if (c == '.') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Translates the host's part from ECMAScript into RE2's syntax, or nothing
// for a construct that RE2 lacks or that the two read differently
// (back-references, look-ahead, "[]" and "[^]"). Bytes outside printable
// ASCII are written as escapes, and outside a class are matched with their
// case as it is: std::regex in the "C" locale folds ASCII letters only.
std::optional<std::string> TranslateToRe2(std::string_view ecma) {
  std::string out;
  bool in_class = false;
  for (std::size_t i = 0; i < ecma.size(); ++i) {
    const char c = ecma[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      if (i + 1 >= ecma.size()) return std::nullopt;
      const char e = ecma[++i];
      switch (e) {
        case 's':
          if (!in_class) out.push_back('[');
          out.append(kSpaceChars);
          if (!in_class) out.push_back(']');
          break;
        case 'S':
          if (in_class) return std::nullopt;
          out.append("[^").append(kSpaceChars).push_back(']');
          break;
        case 'd':
        case 'D':
        case 'w':
        case 'W':
        case 't':
        case 'n':
        case 'v':
        case 'f':
        case 'r':
          out.push_back('\\');
          out.push_back(e);
          break;
        case 'b':
        case 'B':
          if (in_class) {
            if (e == 'B') return std::nullopt;
            out += "\\x08";  // backspace inside a class
          } else {
            out.push_back('\\');
            out.push_back(e);
          }
          break;
        case '0':
          if (i + 1 < ecma.size() && ecma[i + 1] >= '0' && ecma[i + 1] <= '9') return std::nullopt;
          out += "\\x00";
          break;
        case 'x':
          if (i + 2 >= ecma.size() || !IsHexDigit(ecma[i + 1]) || !IsHexDigit(ecma[i + 2])) {
            return std::nullopt;
          }
          out += "\\x";
          out.append(ecma.substr(i + 1, 2));
          i += 2;
          break;
        default: {
          const auto escaped = static_cast<unsigned char>(e);
          // Identity escapes of punctuation only; letters, digits (back-
          // references) and other bytes mean different things or nothing.
          if (escaped < 0x21 || escaped > 0x7E || (e >= '0' && e <= '9') ||
              (e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z')) {
            return std::nullopt;
          }
          out.push_back('\\');
          out.push_back(e);
        }
      }
      continue;
    }
    if (byte < 0x20 || byte >= 0x7F) {
      if (!in_class) out.append("(?-i:");
      out.append(EscapedByte(byte));
      if (!in_class) out.push_back(')');
      continue;
    }
    if (in_class) {
      if (c == ']') in_class = false;
      out.push_back(c);
      continue;
    }
    switch (c) {
      case '.':
        out += "[^\\n\\r]";
        break;
      case '[': {
        std::size_t next = i + 1;
        if (next < ecma.size() && ecma[next] == '^') ++next;
        if (next < ecma.size() && ecma[next] == ']') return std::nullopt;
        out.append(ecma.substr(i, next - i));
        i = next - 1;
        in_class = true;
        break;
      }
      case '(':
        if (i + 1 < ecma.size() && ecma[i + 1] == '?' &&
            (i + 2 >= ecma.size() || ecma[i + 2] != ':')) {
          return std::nullopt;
        }
        out.push_back(c);
        break;
      default:
        out.push_back(c);
    }
  }
  if (in_class) return std::nullopt;
  return out;
}

// A host text that is a plain word: no character with a meaning in an
// expression, and a first character that cannot belong to the leading run.
bool IsPlainName(std::string_view host) {
  if (host.empty() || IsRunChar(host.front())) return false;
  for (const char c : host) {
    if (kMetaChars.find(c) != std::string_view::npos) return false;
  }
  return true;
}

std::size_t FindBytes(std::string_view haystack, std::size_t from, std::string_view needle) {
  if (from > haystack.size()) return std::string_view::npos;
  const void* found =
      memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
  return found == nullptr
             ? std::string_view::npos
             : static_cast<std::size_t>(static_cast<const char*>(found) - haystack.data());
}

}  // namespace

HostsText::HostsText(std::string text) { Assign(std::move(text)); }

void HostsText::Assign(std::string text) {
  lowered_ = LoweredCopy(text);
  text_ = std::move(text);
}

std::string HostPatternEcmaScript(std::string_view host) {
  std::string expression(kEcmaLead);
  expression += EscapeDots(host);
  expression += kEcmaTail;
  return expression;
}

HostPattern::HostPattern(std::string_view host) {
  const std::optional<std::string> translated = TranslateToRe2(EscapeDots(host));
  if (!translated) return;
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_case_sensitive(false);
  options.set_log_errors(false);
  auto expression =
      std::make_unique<RE2>(std::string(kRe2Lead).append(*translated).append(kRe2Tail), options);
  if (!expression->ok()) return;
  expression_ = std::move(expression);
  if (IsPlainName(host)) plain_name_ = LoweredCopy(host);
}

HostPattern::~HostPattern() = default;

std::optional<HostMatch> HostPattern::Find(const HostsText& text, std::size_t from) const {
  if (!valid() || from > text.text().size()) return std::nullopt;
  return plain_name_.empty() ? FindAny(text, from) : FindPlain(text, from);
}

// Every match holds the name, and the name's first character ends the
// leading run; so a match holding the name found at `at` starts at an LF in
// the run just before it, and if any does, the first LF of that run does.
// One anchored match there settles each place the name is found.
std::optional<HostMatch> HostPattern::FindPlain(const HostsText& text, std::size_t from) const {
  const std::string_view content = text.text();
  const std::string_view lowered = text.lowered();
  std::size_t search = from;
  while (true) {
    const std::size_t at = FindBytes(lowered, search, plain_name_);
    if (at == std::string_view::npos) return std::nullopt;
    search = at + 1;
    std::size_t run = at;
    while (run > from && IsRunChar(content[run - 1])) --run;
    if (at < run + 2) continue;  // room for the LF and one character of the run
    const std::size_t line_feed = content.substr(run, at - 1 - run).find('\n');
    if (line_feed == std::string_view::npos) continue;
    const std::size_t start = run + line_feed;
    re2::StringPiece match;
    if (expression_->Match(content, start, content.size(), RE2::ANCHOR_START, &match, 1)) {
      return HostMatch{start, start + match.size()};
    }
  }
}

std::optional<HostMatch> HostPattern::FindAny(const HostsText& text, std::size_t from) const {
  const std::string_view content = text.text();
  re2::StringPiece match;
  if (!expression_->Match(content, from, content.size(), RE2::UNANCHORED, &match, 1)) {
    return std::nullopt;
  }
  const auto begin = static_cast<std::size_t>(match.data() - content.data());
  return HostMatch{begin, begin + match.size()};
}

std::size_t HostPattern::ReplaceAll(HostsText& text) const {
  const std::string& content = text.text();
  std::vector<HostMatch> matches;
  std::size_t from = 0;
  while (from <= content.size()) {
    const std::optional<HostMatch> match = Find(text, from);
    if (!match) break;
    matches.push_back(*match);
    // An empty match (which the pattern cannot make) would not move on.
    from = match->end > match->begin ? match->end : match->end + 1;
  }
  if (matches.empty()) return 0;

  std::string replaced;
  replaced.reserve(content.size());
  std::size_t copied = 0;
  for (const HostMatch& match : matches) {
    replaced.append(content, copied, match.begin - copied);
    replaced.push_back('\n');
    copied = match.end;
  }
  replaced.append(content, copied, std::string::npos);
  text.Assign(std::move(replaced));
  return matches.size();
}

}  // namespace Zerapet::Assistant
