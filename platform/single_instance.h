// The single-instance lock: a file in the user's runtime folder, held with
// an exclusive flock while the program runs. A second start finds it held.
// The kernel drops the lock when the holder closes it or dies, so a crash
// never leaves a stale lock behind.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Zerapet::Platform {

// The folder for per-user run-time files: $XDG_RUNTIME_DIR when it names an
// absolute folder of this user's closed to others, else a private folder
// "zerapet-<uid>" made with mode 0700 in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache), where no other user can make it first.
// The private folder is refused (nothing) when it is not a real folder owned
// by this user with no access for others. `error` gets the reason.
std::optional<std::filesystem::path> UserRuntimeDirectory(std::string* error = nullptr);

// The private folder "<parent>/zerapet-<uid>" under the rules above.
std::optional<std::filesystem::path> PrivateFolderIn(const std::filesystem::path& parent,
                                                     std::string* error = nullptr);

enum class LockOutcome {
  kAcquired,  // this process holds the lock now
  kHeld,      // another holder has it
  kFailed,    // the lock file cannot be made or opened
};

class SingleInstanceLock {
 public:
  // Tries to take the lock named `name` (a file "<name>.lock" in
  // UserRuntimeDirectory()) without waiting. `lock` is filled only when the
  // outcome is kAcquired; `error` (optional) says why when it is kFailed.
  static LockOutcome TryAcquire(std::string_view name, std::unique_ptr<SingleInstanceLock>& lock,
                                std::string* error = nullptr);
  // The same in an explicit folder (tests).
  static LockOutcome TryAcquireIn(const std::filesystem::path& directory, std::string_view name,
                                  std::unique_ptr<SingleInstanceLock>& lock,
                                  std::string* error = nullptr);

  // Releases the lock.
  ~SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  SingleInstanceLock(int descriptor, std::filesystem::path path);

  int descriptor_;
  std::filesystem::path path_;
};

}  // namespace Zerapet::Platform
