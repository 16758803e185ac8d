// Maps arbitrary text as a Windows path into a root: no input maps outside
// the root. The text is UTF-16LE; the root holds a few real folders so that
// names are matched against entries too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/path_mapper.h"

namespace {

const std::filesystem::path& Root() {
  static const std::filesystem::path root = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vlm-path-fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    const std::filesystem::path made(pattern);
    std::filesystem::create_directories(made / "drive_c" / "Windows" / "System32");
    std::filesystem::create_directories(made / "drive_c" / "Program Files");
    return made;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string path;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    path.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  const auto mapped = Zerapet::Platform::MapWindowsPath(Root(), path);
  if (!mapped) return 0;
  // Under the root's drive folder, with no name that climbs.
  const std::filesystem::path relative = mapped->lexically_relative(Root());
  if (relative.empty() || relative.is_absolute()) std::abort();
  auto part = relative.begin();
  if (part == relative.end() || part->string().rfind("drive_", 0) != 0) std::abort();
  for (; part != relative.end(); ++part) {
    if (*part == ".." || *part == ".") std::abort();
  }
  return 0;
}
