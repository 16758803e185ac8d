// Reads arbitrary bytes as a PE image's export names: whatever the headers,
// the export directory and its arrays claim, nothing outside the bytes is
// read and every name found lies inside them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "probes/pe_exports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names;
  if (Zerapet::System::ReadPeExportNames(std::span<const std::uint8_t>(data, size), names)) {
    std::size_t total = 0;
    for (const auto& name : names) total += name.size();
    if (names.size() > size || total > size) std::abort();
  }
  return 0;
}
