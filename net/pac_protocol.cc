/*
 * Builds and parses the line protocol of the script evaluator. A request is a header line with
 * byte sizes followed by the raw bytes, so scripts and URLs may hold newlines or blanks without
 * escaping. An answer is a single line. The size limits are applied when a header is parsed, not
 * when a message is built.
 */
#include "net/pac_protocol.h"

#include <charconv>

namespace Zerapet::Network {
namespace {

// Reads one decimal size ending at a blank or the end; advances `text`.
std::optional<std::size_t> ReadSize(std::string_view& text, std::size_t limit) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars skips no blanks and accepts no sign for an unsigned type, so " 5" and "-5" fail, as
  // does a number too large for size_t.
  if (error != std::errc() || end == text.data() || value > limit) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

}  // namespace

std::string PacScriptMessage(std::string_view script) {
  std::string message = "SCRIPT " + std::to_string(script.size()) + "\n";
  message += script;
  return message;
}

std::string PacFindMessage(std::string_view url, std::string_view host) {
  std::string message =
      "FIND " + std::to_string(url.size()) + " " + std::to_string(host.size()) + "\n";
  message += url;
  message += host;
  return message;
}

std::optional<PacMessageHeader> ParsePacMessageHeader(std::string_view line) {
  PacMessageHeader header;
  if (line.starts_with("SCRIPT ")) {
    line.remove_prefix(7);
    const auto size = ReadSize(line, kPacMaxScriptBytes);
    // Anything left after the number is refused, including a newline, so the line must come
    // without its ending.
    if (!size || !line.empty()) return std::nullopt;
    header.kind = PacMessageHeader::Kind::kScript;
    header.first = *size;
    return header;
  }
  if (line.starts_with("FIND ")) {
    line.remove_prefix(5);
    const auto url = ReadSize(line, kPacMaxFieldBytes);
    // ReadSize stops at the blank: "9 1" leaves " 1", and exactly one blank is removed before the
    // second number.
    if (!url || !line.starts_with(' ')) return std::nullopt;
    line.remove_prefix(1);
    const auto host = ReadSize(line, kPacMaxFieldBytes);
    if (!host || !line.empty()) return std::nullopt;
    header.kind = PacMessageHeader::Kind::kFind;
    header.first = *url;
    header.second = *host;
    return header;
  }
  return std::nullopt;
}

std::string PacAnswerLine(std::string_view prefix, std::string_view text) {
  std::string line(prefix);
  // A line break inside the text would end the answer early and leave the rest to be read as the
  // next one. The length limit applies to the text without the prefix.
  for (const char c : text.substr(0, kPacMaxFieldBytes)) {
    line += c == '\n' || c == '\r' ? ' ' : c;
  }
  line += '\n';
  return line;
}

}  // namespace Zerapet::Network
