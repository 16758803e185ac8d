#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

namespace Zerapet::Platform {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

HResult LastError() { return HResultFromWin32(Win32ErrorFromErrno(errno)); }

// The file a write really replaces: a symbolic link is followed to its
// target (even when that target does not exist yet).
std::filesystem::path ResolveWriteTarget(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(current, ec)) return current;
    const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
    if (ec) return current;
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return current;
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Win32Error Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return Win32Error::kSuccess;
    case ENOENT:
      return Win32Error::kFileNotFound;
    case ENOTDIR:
      return Win32Error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return Win32Error::kAccessDenied;
    case EEXIST:
      return Win32Error::kFileExists;
    case ENOSPC:
    case EDQUOT:
      return Win32Error::kDiskFull;
    case EROFS:
      return Win32Error::kWriteProtect;
    case ENAMETOOLONG:
      return Win32Error::kFilenameExcedRange;
    case ENOMEM:
      return Win32Error::kNotEnoughMemory;
    case EBUSY:
    case ETXTBSY:
      return Win32Error::kSharingViolation;
    case EINVAL:
      return Win32Error::kInvalidParameter;
    case ELOOP:
      return Win32Error::kCantOpen;
    default:
      return Win32Error::kInvalidFunction;
  }
}

HResult ReadWholeFile(const std::filesystem::path& path, std::uint32_t /*attributes*/,
                      std::string& bytes) {
  bytes.clear();
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // A missing folder on the way is "path not found", as Windows tells it.
    if (errno == ENOENT) {
      std::error_code ec;
      if (!std::filesystem::exists(path.parent_path(), ec)) {
        return HResultFromWin32(Win32Error::kPathNotFound);
      }
    }
    return LastError();
  }
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return LastError();
  if (S_ISDIR(info.st_mode)) return HResultFromWin32(Win32Error::kAccessDenied);
  const auto size = static_cast<std::size_t>(info.st_size);
  bytes.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd.get(), bytes.data() + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const HResult hr = LastError();
      bytes.clear();
      return hr;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done < size) {
    bytes.resize(done);
    return hresult::kEndOfFile;
  }
  return hresult::kOk;
}

HResult WriteWholeFile(const std::filesystem::path& path, std::uint32_t attributes,
                       std::string_view bytes) {
  const std::filesystem::path target = ResolveWriteTarget(path);
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) {
    return HResultFromWin32(Win32Error::kAccessDenied);
  }
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(folder, ec)) {
    return HResultFromWin32(Win32Error::kPathNotFound);
  }

  // An existing file keeps its permissions; a new one gets the usual mode,
  // without write permission when created read-only.
  mode_t mode = (attributes & file_attribute::kReadOnly) ? 0444 : 0644;
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists) {
    mode = existing.st_mode & 07777;
    if (access(target.c_str(), W_OK) != 0 && geteuid() != 0) {
      return HResultFromWin32(Win32Error::kAccessDenied);
    }
  }

  std::string temporary_name = ".";
  temporary_name += target.filename().string();
  temporary_name += ".XXXXXX";
  std::string temporary = (folder / temporary_name).string();
  FileDescriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return LastError();
  auto remove_temporary = [&temporary] { unlink(temporary.c_str()); };

  if (!WriteAll(fd.get(), bytes) || fchmod(fd.get(), mode) != 0 || fsync(fd.get()) != 0) {
    const HResult hr = LastError();
    remove_temporary();
    return hr;
  }
  if (exists) {
    // Keep the owner when root replaces another user's file.
    if (fchown(fd.get(), existing.st_uid, existing.st_gid) != 0 && geteuid() == 0) {
      const HResult hr = LastError();
      remove_temporary();
      return hr;
    }
  }
  if (close(fd.Release()) != 0) {
    const HResult hr = LastError();
    remove_temporary();
    return hr;
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    const HResult hr = LastError();
    remove_temporary();
    return hr;
  }
  // Make the rename itself durable.
  FileDescriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) fsync(directory.get());
  return hresult::kOk;
}

}  // namespace Zerapet::Platform
