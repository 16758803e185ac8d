// Dynamic libraries named the Windows way: "LgVlmDetect.dll" is looked up as
// "LgVlmDetect.so", then "libLgVlmDetect.so", in the program's folder first
// and then along the usual library search path. On Windows
// (platform/windows/shared_library.cc) the name goes to LoadLibraryA as it
// is, and Windows searches as it always does.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace Zerapet::Platform {

// The address of a function a library exports; callers convert it to the
// function's own type.
using ExportAddress = void (*)();

// A library function taking one pointer that ends the library's work, such as
// a PKCS #11 module's C_Finalize (its answer is not looked at).
using FinalizeFunction = unsigned long (*)(void* reserved);

// The files tried for a library name, in order. A name holding a '/' is a
// path and is tried as it is. A relative Windows path ("Helvory\Marnock.dll")
// is looked for below the program's folder, then below each folder of
// $LD_LIBRARY_PATH; it may not climb with "..". (Linux only.)
std::vector<std::filesystem::path> SharedLibraryCandidates(std::u16string_view name);

// The files tried for a library given by its full path with a Windows file
// name: "/x/Quillet.dll" is "/x/Quillet.so", then "/x/libQuillet.so".
std::vector<std::filesystem::path> SharedLibraryFileCandidates(const std::filesystem::path& file);

// One reference to a loaded library, released when the object goes.
class SharedLibrary {
 public:
  // Loads the library (another reference when it is loaded already).
  static std::optional<SharedLibrary> Load(std::u16string_view name);
  // Loads the library at a full path (SharedLibraryFileCandidates).
  static std::optional<SharedLibrary> LoadFile(const std::filesystem::path& file);
  // A reference only when the library is loaded already (nothing is loaded).
  static std::optional<SharedLibrary> FindLoaded(std::u16string_view name);

  SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // The exported function, or null.
  ExportAddress Find(std::string_view export_name) const;
  // Gives up this reference without unloading: the library stays loaded
  // until the process ends.
  void KeepLoaded() { handle_ = nullptr; }
  // Calls `finalize(nullptr)` when it is not null, then gives up this
  // reference. On Linux both at once. On Windows at once too, except while
  // the library running this is being unloaded: there, inside the loader
  // lock, both are handed to a thread of their own (see
  // platform/windows/shared_library.cc), and while the process ends neither
  // happens.
  void FinalizeAndRelease(FinalizeFunction finalize);

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  static std::optional<SharedLibrary> Open(std::u16string_view name, int extra_flags);

  void* handle_;
};

}  // namespace Zerapet::Platform
