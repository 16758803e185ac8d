#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Zerapet::Platform {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kLockFileMode = 0600;
constexpr mode_t kOthersAccess = 0077;

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

}  // namespace

// A folder of our own: made when missing, and trusted only when it is a
// real folder (not a link), owned by us and closed to others.
std::optional<std::filesystem::path> PrivateFolderIn(const std::filesystem::path& parent,
                                                     std::string* error) {
  const uid_t uid = geteuid();
  const std::filesystem::path folder = parent / ("zerapet-" + std::to_string(uid));
  if (mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
    SetError(error, "cannot make " + folder.string() + ": " + std::strerror(errno));
    return std::nullopt;
  }
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) {
    SetError(error, "cannot examine " + folder.string() + ": " + std::strerror(errno));
    return std::nullopt;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != uid || (info.st_mode & kOthersAccess) != 0) {
    SetError(error, folder.string() + " is not a private folder of this user");
    return std::nullopt;
  }
  return folder;
}

std::optional<std::filesystem::path> UserRuntimeDirectory(std::string* error) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
    struct stat info {};
    if (stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return std::filesystem::path(runtime);
  }
  return PrivateFolderIn("/tmp", error);
}

LockOutcome SingleInstanceLock::TryAcquire(std::string_view name,
                                           std::unique_ptr<SingleInstanceLock>& lock) {
  const auto directory = UserRuntimeDirectory();
  if (!directory) return LockOutcome::kFailed;
  return TryAcquireIn(*directory, name, lock);
}

LockOutcome SingleInstanceLock::TryAcquireIn(const std::filesystem::path& directory,
                                             std::string_view name,
                                             std::unique_ptr<SingleInstanceLock>& lock) {
  std::filesystem::path path = directory / (std::string(name) + ".lock");
  // O_CLOEXEC: a program this one starts (a restart) must not inherit the
  // lock. O_NOFOLLOW: a planted link cannot redirect the file.
  const int descriptor =
      open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
  if (descriptor < 0) return LockOutcome::kFailed;
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    close(descriptor);
    return reason == EWOULDBLOCK ? LockOutcome::kHeld : LockOutcome::kFailed;
  }
  lock.reset(new SingleInstanceLock(descriptor, std::move(path)));
  return LockOutcome::kAcquired;
}

SingleInstanceLock::SingleInstanceLock(int descriptor, std::filesystem::path path)
    : descriptor_(descriptor), path_(std::move(path)) {}

// The file stays: removing it would race with a new holder that opened it
// just before.
SingleInstanceLock::~SingleInstanceLock() { close(descriptor_); }

}  // namespace Zerapet::Platform
