// Reads arbitrary bytes as a DNS reply and checks what the first A record
// promises: its 4 bytes are bytes of the reply.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/name_resolution.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> reply(data, size);
  const auto address = Zerapet::Platform::FirstARecordOf(reply);
  if (!address) return 0;
  Check(std::search(reply.begin(), reply.end(), address->begin(), address->end()) != reply.end());
  return 0;
}
