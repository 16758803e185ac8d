#include "platform/shared_library.h"

#include <dlfcn.h>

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

}  // namespace

std::vector<std::filesystem::path> SharedLibraryCandidates(std::u16string_view name) {
  const std::string utf8 = Utf16ToUtf8(name);
  if (utf8.find('/') != std::string::npos) return {std::filesystem::path(utf8)};
  std::vector<std::string> files;
  const std::size_t dot = utf8.find_last_of('.');
  if (EndsWithDll(utf8) || dot == std::string::npos) {
    // Windows appends ".dll" to a name without an extension.
    const std::string base = dot == std::string::npos ? utf8 : utf8.substr(0, dot);
    files = {base + ".so", "lib" + base + ".so"};
  } else {
    files = {utf8};
  }
  std::vector<std::filesystem::path> candidates;
  if (const auto folder = ProgramFolder()) {
    for (const auto& file : files) candidates.push_back(*folder / file);
  }
  for (const auto& file : files) candidates.emplace_back(file);
  return candidates;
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
