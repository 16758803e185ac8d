// The answer of a proxy configuration script's FindProxyForURL: a list such
// as "PROXY proxy.example:8080; PROXY backup:3128; DIRECT".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Zerapet::Network {

struct PacDecision {
  bool direct = true;
  std::string proxy;  // when not direct: "host:port" ("[v6]:port" for IPv6)
};

// The first entry the agent can use: "DIRECT", or "PROXY host[:port]" (also
// spelled "HTTP"; the port defaults to 80). Entries are separated by ';',
// words by blanks, keywords are read without regard to case. Entries of
// other kinds (SOCKS, HTTPS, ...) and malformed ones are skipped, as
// WinHTTP skips them. Nothing when no entry is usable (an empty answer
// included).
std::optional<PacDecision> ParsePacResult(std::string_view result);

}  // namespace Zerapet::Network
