#include "tests/windows/windows_test_support.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace Zerapet::Testing {

ScratchFolder::ScratchFolder() {
  static int made = 0;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ =
        base / ("vlm-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
    std::error_code error;
    if (std::filesystem::create_directory(path_, error)) return;
    if (error) throw std::filesystem::filesystem_error("scratch folder", path_, error);
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

std::optional<std::string> GetVariable(const std::string& name) {
  char value[32768];
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetEnvironmentVariableA(name.c_str(), value, sizeof value);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  if (length >= sizeof value) return std::nullopt;
  return std::string(value, length);
}

void SetVariable(const std::string& name, const std::optional<std::string>& value) {
  SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name,
                                                     const std::optional<std::string>& value)
    : name_(std::move(name)), previous_(GetVariable(name_)) {
  SetVariable(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { SetVariable(name_, previous_); }

std::string ReadTextFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path HostPath(const std::string& linux_path) {
  return std::filesystem::path("Z:" + linux_path).make_preferred();
}

}  // namespace Zerapet::Testing
