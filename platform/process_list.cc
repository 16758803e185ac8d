/*
 * Lists the names of running processes by walking a proc folder, which is /proc for the live
 * system. One pass over the directory keeps the entries named by plain numbers and takes each name
 * from the entry's comm file, or from its cmdline when comm may be cut short. The ids are kept
 * beside the names only until the list is sorted. A process whose comm can no longer be read is
 * left out, and the walk goes on.
 */
#include "platform/process_list.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

namespace Zerapet::Platform {
namespace {

// The kernel keeps at most 15 characters of a process name.
constexpr std::size_t kKernelNameLimit = 15;

// unique_ptr calls this only for a pointer that is not null, so closedir never gets the null of a
// failed opendir.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

bool IsProcessId(const std::string& name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ReadSmallFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::string> ProcessName(const std::filesystem::path& folder) {
  std::string name = ReadSmallFile(folder / "comm");
  if (name.empty()) return std::nullopt;  // gone meanwhile
  if (name.back() == '\n') name.pop_back();
  // A name of exactly 15 characters may be whole or cut, so argv[0] decides: "averylongprogra"
  // with argv[0] "C:\x\averylongprogram.exe" becomes "averylongprogram.exe".
  if (name.size() >= kKernelNameLimit) {
    const std::string command_line = ReadSmallFile(folder / "cmdline");
    // argv[0] may be a Windows path (a program under Wine): both separators.
    const std::string first = command_line.substr(0, command_line.find('\0'));
    // Without a separator find_last_of answers npos, and npos + 1 wraps to 0, which keeps all of
    // argv[0].
    const std::string file = first.substr(first.find_last_of("/\\") + 1);
    if (file.size() > name.size() && file.starts_with(name)) name = file;
  }
  return name;
}

}  // namespace

std::optional<std::vector<std::string>> RunningProcessNamesIn(const std::filesystem::path& proc) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(proc.c_str()));
  if (!dir) return std::nullopt;
  std::vector<std::pair<unsigned long, std::string>> found;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string id = entry->d_name;
    unsigned long number = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
    if (!IsProcessId(id) || error != std::errc() || end != id.data() + id.size()) continue;
    if (auto name = ProcessName(proc / id)) found.emplace_back(number, std::move(*name));
  }
  // The ids sort as numbers, so 9 comes before 10, whatever order readdir gave.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  names.reserve(found.size());
  for (auto& [id, name] : found) names.push_back(std::move(name));
  return names;
}

std::optional<std::vector<std::string>> RunningProcessNames() {
  return RunningProcessNamesIn("/proc");
}

}  // namespace Zerapet::Platform
