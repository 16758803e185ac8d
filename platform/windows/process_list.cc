// The process list through a Toolhelp32 snapshot, each name as the snapshot
// gives it (PROCESSENTRY32's narrow szExeFile).
#include "platform/process_list.h"

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <memory>

namespace Zerapet::Platform {
namespace {

struct HandleClose {
  void operator()(void* handle) const { CloseHandle(handle); }
};

}  // namespace

std::optional<std::vector<std::string>> RunningProcessNames() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  const std::unique_ptr<void, HandleClose> owned(snapshot);
  std::vector<std::string> names;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    // szExeFile is zero-terminated within its MAX_PATH characters.
    const std::string_view name(entry.szExeFile, strnlen(entry.szExeFile, sizeof entry.szExeFile));
    names.emplace_back(name);
  }
  return names;
}

}  // namespace Zerapet::Platform
