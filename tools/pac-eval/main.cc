// vlm-pac-eval: runs one proxy configuration script for the HTTP agent, in a
// process of its own so that a script that loops can be ended from outside.
// Messages arrive on standard input and answers leave on standard output
// (net/pac_protocol.h); the process ends with its input.
#include <iostream>
#include <optional>
#include <string>

#include "net/pac_functions.h"
#include "net/pac_protocol.h"
#include "platform/host_network.h"
#include "platform/ipv4_lookup.h"
#include "platform/javascript/javascript_context.h"

namespace {

using Zerapet::Network::PacAnswerLine;
using Zerapet::Network::PacMessageHeader;

std::optional<std::string> ReadBytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (count != 0 && !std::cin.read(bytes.data(), static_cast<std::streamsize>(count))) {
    return std::nullopt;
  }
  return bytes;
}

void Answer(const std::string& line) { std::cout << line << std::flush; }

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  Zerapet::Platform::JavaScriptContext context;
  context.DefineTextFunction(Zerapet::Network::kPacResolveNative, [](const std::string& host) {
    return Zerapet::Platform::FirstIpv4Address(host);
  });
  context.DefineTextFunction(Zerapet::Network::kPacMyIpAddressNative, [](const std::string&) {
    return Zerapet::Platform::HostIpv4Address();
  });
  std::string error;
  if (!context.Evaluate(Zerapet::Network::PacFunctionsScript(), &error)) {
    std::cerr << "vlm-pac-eval: " << error << "\n";
    return 1;
  }

  bool loaded = false;
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto header = Zerapet::Network::ParsePacMessageHeader(line);
    if (!header) return 2;
    const auto first = ReadBytes(header->first);
    const auto second = ReadBytes(header->second);
    if (!first || !second) return 2;
    if (header->kind == PacMessageHeader::Kind::kScript) {
      error.clear();
      loaded = context.Evaluate(*first, &error);
      Answer(loaded ? PacAnswerLine(Zerapet::Network::kPacAnswerOk, "")
                    : PacAnswerLine(Zerapet::Network::kPacAnswerError, error));
      continue;
    }
    if (!loaded) {
      Answer(PacAnswerLine(Zerapet::Network::kPacAnswerError, "no script"));
      continue;
    }
    error.clear();
    const std::string arguments[] = {*first, *second};
    const auto result = context.CallFunction("FindProxyForURL", arguments, &error);
    Answer(result ? PacAnswerLine(Zerapet::Network::kPacAnswerResult, *result)
                  : PacAnswerLine(Zerapet::Network::kPacAnswerError, error));
  }
  return 0;
}
