// Reads arbitrary bytes as a proxy configuration script's answer, and as a
// message header to the script evaluator. A chosen proxy must be a clean
// "host:port" that reads back as the same choice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/pac_protocol.h"
#include "net/pac_result.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Zerapet::Network;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ParsePacMessageHeader(text);
  const auto decision = ParsePacResult(text);
  if (!decision || decision->direct) return 0;
  const std::string_view proxy = decision->proxy;
  if (proxy.empty() || proxy.find_first_of(" \t\r\n;/@") != std::string_view::npos) std::abort();
  const auto again = ParsePacResult("PROXY " + decision->proxy);
  if (!again || again->direct || again->proxy != decision->proxy) std::abort();
  return 0;
}
