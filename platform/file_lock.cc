#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/single_instance.h"

namespace Zerapet::Platform {
namespace {

constexpr mode_t kLockFileMode = 0600;

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

std::unique_ptr<NamedFileLock> NamedFileLock::Open(std::string_view name) {
  const auto directory = UserRuntimeDirectory();
  if (!directory) return nullptr;
  return OpenIn(*directory, name);
}

std::unique_ptr<NamedFileLock> NamedFileLock::OpenIn(const std::filesystem::path& directory,
                                                     std::string_view name) {
  if (!IsPlainFileName(name)) return nullptr;
  const std::filesystem::path path = directory / (std::string(name) + ".lock");
  // O_NOFOLLOW: a planted link cannot redirect the file; O_CLOEXEC: programs
  // started meanwhile do not inherit the lock.
  const int descriptor =
      open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
  if (descriptor < 0) return nullptr;
  return std::unique_ptr<NamedFileLock>(new NamedFileLock(descriptor));
}

NamedFileLock::~NamedFileLock() { close(descriptor_); }

bool NamedFileLock::Lock() const {
  int answer = 0;
  do {
    answer = flock(descriptor_, LOCK_EX);
  } while (answer != 0 && errno == EINTR);
  return answer == 0;
}

void NamedFileLock::Unlock() const { flock(descriptor_, LOCK_UN); }

}  // namespace Zerapet::Platform
