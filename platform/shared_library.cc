#include "platform/shared_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "common/utf.h"

namespace Zerapet::Platform {
namespace {

// The folder of the running program.
std::optional<std::filesystem::path> ProgramFolder() {
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return program.parent_path();
}

bool EndsWithDll(std::string_view name) {
  if (name.size() < 4) return false;
  std::string ending(name.substr(name.size() - 4));
  for (char& c : ending) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ending == ".dll";
}

// The host file names of a Windows library file name: "X.dll" (or "X") is
// "X.so", then "libX.so"; any other name is kept.
std::vector<std::string> HostFileNames(const std::string& utf8) {
  const std::size_t dot = utf8.find_last_of('.');
  if (EndsWithDll(utf8) || dot == std::string::npos) {
    // Windows appends ".dll" to a name without an extension.
    const std::string base = dot == std::string::npos ? utf8 : utf8.substr(0, dot);
    return {base + ".so", "lib" + base + ".so"};
  }
  return {utf8};
}

// The folders of $LD_LIBRARY_PATH, in order.
std::vector<std::filesystem::path> LibraryPathFolders() {
  std::vector<std::filesystem::path> folders;
  const char* value = std::getenv("LD_LIBRARY_PATH");
  if (value == nullptr) return folders;
  const std::string_view list(value);
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    if (end > start) folders.emplace_back(std::string(list.substr(start, end - start)));
    start = end + 1;
  }
  return folders;
}

}  // namespace

std::vector<std::filesystem::path> SharedLibraryCandidates(std::u16string_view name) {
  const std::string utf8 = Utf16ToUtf8(name);
  if (utf8.find('/') != std::string::npos) return {std::filesystem::path(utf8)};
  std::vector<std::filesystem::path> candidates;
  const std::size_t backslash = utf8.find_last_of('\\');
  if (backslash != std::string::npos) {
    // A relative path such as "Helvory\Marnock.dll": its folders below the
    // program's folder, then below each folder of the library path (the
    // loader's own search takes bare names only).
    std::filesystem::path below;
    for (std::size_t start = 0;;) {
      const std::size_t end = utf8.find('\\', start);
      const std::string part = utf8.substr(start, end - start);
      if (part.empty() || part == "." || part == "..") return {};
      below /= part;
      if (end == backslash) break;
      start = end + 1;
    }
    std::vector<std::filesystem::path> folders;
    if (const auto folder = ProgramFolder()) folders.push_back(*folder);
    for (auto& folder : LibraryPathFolders()) folders.push_back(std::move(folder));
    const auto files = HostFileNames(utf8.substr(backslash + 1));
    for (const auto& folder : folders) {
      for (const auto& file : files) candidates.push_back(folder / below / file);
    }
    return candidates;
  }
  const auto files = HostFileNames(utf8);
  if (const auto folder = ProgramFolder()) {
    for (const auto& file : files) candidates.push_back(*folder / file);
  }
  for (const auto& file : files) candidates.emplace_back(file);
  return candidates;
}

std::vector<std::filesystem::path> SharedLibraryFileCandidates(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> candidates;
  for (const auto& name : HostFileNames(file.filename().string())) {
    candidates.push_back(file.parent_path() / name);
  }
  return candidates;
}

std::optional<SharedLibrary> SharedLibrary::LoadFile(const std::filesystem::path& file) {
  for (const auto& candidate : SharedLibraryFileCandidates(file)) {
    if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      return SharedLibrary(handle);
    }
  }
  return std::nullopt;
}

std::optional<SharedLibrary> SharedLibrary::Open(std::u16string_view name, int extra_flags) {
  if (name.empty()) return std::nullopt;
  for (const auto& candidate : SharedLibraryCandidates(name)) {
    if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL | extra_flags)) {
      return SharedLibrary(handle);
    }
  }
  return std::nullopt;
}

std::optional<SharedLibrary> SharedLibrary::Load(std::u16string_view name) { return Open(name, 0); }

std::optional<SharedLibrary> SharedLibrary::FindLoaded(std::u16string_view name) {
  return Open(name, RTLD_NOLOAD);
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void SharedLibrary::FinalizeAndRelease(FinalizeFunction finalize) {
  if (finalize != nullptr) finalize(nullptr);
  if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

ExportAddress SharedLibrary::Find(std::string_view export_name) const {
  if (handle_ == nullptr) return nullptr;
  const std::string symbol(export_name);
  void* address = dlsym(handle_, symbol.c_str());
  if (address == nullptr) return nullptr;
  // dlsym answers an object pointer; POSIX guarantees it converts to a
  // function pointer.
  ExportAddress function = nullptr;
  static_assert(sizeof(function) == sizeof(address));
  std::memcpy(&function, &address, sizeof(function));
  return function;
}

}  // namespace Zerapet::Platform
