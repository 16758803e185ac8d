#include "platform/single_instance.h"

#include <fcntl.h>
#include <pwd.h>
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

namespace {

// The user's cache folder: $XDG_CACHE_HOME when absolute, else .cache in
// the home folder (from the user database, else $HOME). Made when missing.
std::optional<std::filesystem::path> UserCacheFolder(std::string* error) {
  std::filesystem::path cache;
  if (const char* base = std::getenv("XDG_CACHE_HOME"); base != nullptr && *base == '/') {
    cache = base;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    cache = std::filesystem::path(home) / ".cache";
  } else if (const passwd* entry = getpwuid(geteuid());
             entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir == '/') {
    cache = std::filesystem::path(entry->pw_dir) / ".cache";
  } else {
    SetError(error, "no home or cache folder is known for this user");
    return std::nullopt;
  }
  std::error_code ec;
  std::filesystem::create_directories(cache, ec);
  if (ec) {
    SetError(error, "cannot make " + cache.string() + ": " + ec.message());
    return std::nullopt;
  }
  return cache;
}

bool IsPrivateFolder(const char* folder) {
  struct stat info {};
  return lstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & kOthersAccess) == 0;
}

}  // namespace

// $XDG_RUNTIME_DIR is taken when it is, as it must be, a folder of this
// user's closed to others. Otherwise a private folder in the user's cache
// folder: unlike one in the shared /tmp, no other user can make it first.
std::optional<std::filesystem::path> UserRuntimeDirectory(std::string* error) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && *runtime == '/' && IsPrivateFolder(runtime)) {
    return std::filesystem::path(runtime);
  }
  const auto cache = UserCacheFolder(error);
  if (!cache) return std::nullopt;
  return PrivateFolderIn(*cache, error);
}

LockOutcome SingleInstanceLock::TryAcquire(std::string_view name,
                                           std::unique_ptr<SingleInstanceLock>& lock,
                                           std::string* error) {
  const auto directory = UserRuntimeDirectory(error);
  if (!directory) return LockOutcome::kFailed;
  return TryAcquireIn(*directory, name, lock, error);
}

LockOutcome SingleInstanceLock::TryAcquireIn(const std::filesystem::path& directory,
                                             std::string_view name,
                                             std::unique_ptr<SingleInstanceLock>& lock,
                                             std::string* error) {
  std::filesystem::path path = directory / (std::string(name) + ".lock");
  // O_CLOEXEC: a program this one starts (a restart) must not inherit the
  // lock. O_NOFOLLOW: a planted link cannot redirect the file.
  const int descriptor =
      open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
  if (descriptor < 0) {
    SetError(error, "cannot open " + path.string() + ": " + std::strerror(errno));
    return LockOutcome::kFailed;
  }
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    close(descriptor);
    if (reason == EWOULDBLOCK) return LockOutcome::kHeld;
    SetError(error, "cannot lock " + path.string() + ": " + std::strerror(reason));
    return LockOutcome::kFailed;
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
