// What the agent's side and the script evaluator (vlm-pac-eval, a process of
// its own) say to each other over the evaluator's standard input and output.
//
//   to the evaluator:   "SCRIPT <n>\n" and the script's n bytes, once;
//                       "FIND <n1> <n2>\n", the URL's n1 bytes and the
//                       host's n2 bytes, for each request
//   from the evaluator: one line per message: "OK" (script loaded),
//                       "RESULT <text>" (FindProxyForURL's answer) or
//                       "ERROR <text>" (it did not compile, threw or gave
//                       no string)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Zerapet::Network {

// The largest script and the largest URL or host a message carries.
inline constexpr std::size_t kPacMaxScriptBytes = std::size_t{4} * 1024 * 1024;
inline constexpr std::size_t kPacMaxFieldBytes = std::size_t{64} * 1024;

inline constexpr std::string_view kPacAnswerOk = "OK";
inline constexpr std::string_view kPacAnswerResult = "RESULT ";
inline constexpr std::string_view kPacAnswerError = "ERROR ";

std::string PacScriptMessage(std::string_view script);
std::string PacFindMessage(std::string_view url, std::string_view host);

struct PacMessageHeader {
  enum class Kind { kScript, kFind };
  Kind kind = Kind::kScript;
  std::size_t first = 0;   // the script's or the URL's size
  std::size_t second = 0;  // the host's size
};
// The header line of a message (without its '\n'); nothing when malformed
// or a size is over its limit.
std::optional<PacMessageHeader> ParsePacMessageHeader(std::string_view line);

// `text` fit for one answer line: line breaks become blanks, and it is cut
// at kPacMaxFieldBytes.
std::string PacAnswerLine(std::string_view prefix, std::string_view text);

}  // namespace Zerapet::Network
