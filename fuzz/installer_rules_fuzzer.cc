// Installer entries from a hostile document: the download's file name never
// leaves the download folder, and the command line only ever gains the
// quoted file in place of one "%1".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/utf.h"
#include "engine/installer_rules.h"
#include "platform/path_mapper.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::u16string_view kFolder = u"C:\\Program Files\\Zerapet\\VlmAssistant\\Download";
constexpr std::u16string_view kQuoted = u"\"C:\\D\\setup.exe\"";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The text before the first NUL is the address, the rest the command.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view address = input.substr(0, split);
  const std::string_view command = split == std::string_view::npos ? "" : input.substr(split + 1);

  if (const auto name = Zerapet::Assistant::DownloadFileName(address)) {
    Check(!name->empty() && *name != u"." && *name != u"..");
    const std::filesystem::path root = "/nonexistent-root";
    const auto folder = Zerapet::Platform::MapWindowsPath(root, kFolder);
    const auto file =
        Zerapet::Platform::MapWindowsPath(root, std::u16string(kFolder) + u"\\" + *name);
    Check(folder.has_value() && file.has_value());
    Check(file->parent_path() == *folder);
  }

  const std::u16string wide = Zerapet::Utf8ToUtf16(command);
  const std::u16string line = Zerapet::Assistant::InstallerCommandLine(wide, kQuoted);
  if (wide.find(u"%1") == std::u16string::npos) {
    Check(line == wide);
  } else {
    Check(line.find(kQuoted) != std::u16string::npos);
    const bool quoted = wide.find(u"\"%1\"") != std::u16string::npos;
    Check(line.size() == wide.size() - (quoted ? 4 : 2) + kQuoted.size());
  }
  return 0;
}
