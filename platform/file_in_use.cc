#include "platform/file_in_use.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_descriptor.h"
#include "platform/file_io.h"

namespace Zerapet::Platform {

bool FileInUse(const std::filesystem::path& file) {
  FileDescriptor fd(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return false;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // A lock of another opening stops this one; the kernel drops ours with
  // the descriptor.
  return flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

Win32Error DeleteFileUnlessInUse(const std::filesystem::path& file) {
  struct stat info {};
  if (lstat(file.c_str(), &info) != 0) return Win32ErrorFromErrno(errno);
  if (S_ISDIR(info.st_mode)) return Win32Error::kAccessDenied;
  if (FileInUse(file)) return Win32Error::kSharingViolation;
  if (unlink(file.c_str()) != 0) return Win32ErrorFromErrno(errno);
  return Win32Error::kSuccess;
}

}  // namespace Zerapet::Platform
