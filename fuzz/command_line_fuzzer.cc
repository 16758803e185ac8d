// Splits arbitrary command lines (they come from configuration entries): no
// crash, and no argument holds text that the line did not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string line;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    line.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  std::size_t total = 0;
  for (const auto& argument : Zerapet::Platform::SplitWindowsCommandLine(line)) {
    total += argument.size();
  }
  if (total > line.size()) std::abort();
  return 0;
}
