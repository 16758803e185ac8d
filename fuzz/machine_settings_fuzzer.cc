// Reads arbitrary text as a root's machine.json: no crash and no exception;
// what reads completely is written back as text that reads as the same
// settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/utf.h"
#include "platform/machine_settings_file.h"

namespace {

using Zerapet::Platform::MachineSettings;

bool IsUtf8(const std::string& text) {
  return Zerapet::Utf16ToUtf8(Zerapet::Utf8ToUtf16(text)) == text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  MachineSettings settings;
  if (Zerapet::Platform::ParseMachineSettings(text, settings) !=
      Zerapet::Platform::SettingsParse::kOk) {
    return 0;
  }
  MachineSettings again;
  if (Zerapet::Platform::ParseMachineSettings(Zerapet::Platform::FormatMachineSettings(settings),
                                              again) != Zerapet::Platform::SettingsParse::kOk) {
    std::abort();
  }
  if (again.machine_is_64bit != settings.machine_is_64bit ||
      again.process_is_32bit != settings.process_is_32bit) {
    std::abort();
  }
  // Text that was valid UTF-8 comes back unchanged.
  for (const auto& [before, after] : {std::pair{&settings.profile, &again.profile},
                                      std::pair{&settings.user_name, &again.user_name},
                                      std::pair{&settings.user_sid, &again.user_sid}}) {
    if (IsUtf8(*before) && *before != *after) std::abort();
  }
  return 0;
}
