// Reads arbitrary bytes as a PE image's version resource: whatever the
// headers, directories and sizes claim, nothing outside the bytes is read.
#include <cstddef>
#include <cstdint>
#include <span>

#include "probes/file_version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Zerapet::System::FixedFileVersion version;
  Zerapet::System::ReadFixedFileVersion(std::span<const std::uint8_t>(data, size), version);
  return 0;
}
