// Reads arbitrary bytes as a PE image's export names: whatever the headers,
// the export directory and its arrays claim, nothing outside the bytes is
// read and every name found lies inside them (names may share their text, so
// only each one alone is bounded by the size).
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
    if (names.size() > size / 4) std::abort();  // four bytes of name array each
    for (const auto& name : names) {
      if (name.size() >= size) std::abort();
    }
  }
  return 0;
}
