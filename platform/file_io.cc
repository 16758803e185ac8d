#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "platform/file_descriptor.h"
#include "platform/replacing_file.h"

namespace Zerapet::Platform {
namespace {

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

// Temporary files beside the target are ".NAME." and six letters or digits.
constexpr std::size_t kTemporarySuffixLength = 6;
constexpr std::string_view kTemporaryLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kTemporaryAttempts = 100;

std::string TemporaryPrefix(const std::filesystem::path& target) {
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += '.';
  return prefix;
}

bool IsTemporaryOf(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kTemporarySuffixLength || !name.starts_with(prefix)) {
    return false;
  }
  return name.substr(prefix.size()).find_first_not_of(kTemporaryLetters) == std::string_view::npos;
}

// Removes the temporaries that an earlier replacement of the same target
// left when it was killed. A writer at work holds a lock on its temporary
// until it is renamed, so only unlocked ones are taken; links and other
// kinds of entry are left alone.
void RemoveStaleTemporaries(const std::filesystem::path& folder,
                            const std::filesystem::path& target) {
  const std::string prefix = TemporaryPrefix(target);
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!IsTemporaryOf(name, prefix)) continue;
    FileDescriptor fd(
        open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    unlink(entry.path().c_str());
  }
}

// Makes a new temporary file for `target` in `folder`, locked against
// RemoveStaleTemporaries of other writers. New files are made with `mode`
// less the umask, as any program's.
int MakeTemporary(const std::filesystem::path& folder, const std::filesystem::path& target,
                  mode_t mode, std::string& path) {
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> letter(0, kTemporaryLetters.size() - 1);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::string name = TemporaryPrefix(target);
    for (std::size_t i = 0; i < kTemporarySuffixLength; ++i) {
      name.push_back(kTemporaryLetters[letter(random)]);
    }
    path = (folder / name).string();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    struct stat info {};
    // Another writer's clean-up may have taken it before the lock.
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &info) == 0 && info.st_nlink > 0) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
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
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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
  // A FIFO, socket or device has no size to go by: nothing is read from it.
  if (!S_ISREG(info.st_mode)) return hresult::kOk;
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

std::unique_ptr<ReplacingFile> ReplacingFile::Create(const std::filesystem::path& path,
                                                     HResult& error, std::uint32_t attributes) {
  const std::filesystem::path target = ResolveWriteTarget(path);
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) {
    error = HResultFromWin32(Win32Error::kAccessDenied);
    return nullptr;
  }
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(folder, ec)) {
    error = HResultFromWin32(Win32Error::kPathNotFound);
    return nullptr;
  }

  // An existing file keeps its permissions; a new one gets what the umask
  // leaves, without write permission when created read-only.
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists && access(target.c_str(), W_OK) != 0 && geteuid() != 0) {
    error = HResultFromWin32(Win32Error::kAccessDenied);
    return nullptr;
  }
  const mode_t new_mode = (attributes & file_attribute::kReadOnly) ? 0444 : 0666;

  RemoveStaleTemporaries(folder, target);
  std::string temporary;
  FileDescriptor fd(MakeTemporary(folder, target, exists ? 0600 : new_mode, temporary));
  if (!fd.ok()) {
    error = LastError();
    return nullptr;
  }
  if (exists && fchmod(fd.get(), existing.st_mode & 07777) != 0) {
    error = LastError();
    unlink(temporary.c_str());
    return nullptr;
  }
  std::unique_ptr<ReplacingFile> file(
      new ReplacingFile(std::move(fd), target, std::move(temporary)));
  file->keep_owner_ = exists;
  file->owner_ = existing.st_uid;
  file->group_ = existing.st_gid;
  error = hresult::kOk;
  return file;
}

ReplacingFile::~ReplacingFile() {
  fd_.Reset();
  if (!committed_) unlink(temporary_.c_str());
}

// Not const: it changes the file the object stands for.
// NOLINTNEXTLINE(readability-make-member-function-const)
HResult ReplacingFile::Write(std::string_view bytes) {
  if (!fd_.ok()) return HResultFromWin32(Win32Error::kInvalidFunction);
  return WriteAll(fd_.get(), bytes) ? hresult::kOk : LastError();
}

HResult ReplacingFile::Commit() {
  if (!fd_.ok()) return HResultFromWin32(Win32Error::kInvalidFunction);
  if (fsync(fd_.get()) != 0) return LastError();
  // Keep the owner when root replaces another user's file.
  if (keep_owner_ && fchown(fd_.get(), owner_, group_) != 0 && geteuid() == 0) return LastError();
  if (close(fd_.Release()) != 0) return LastError();
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return LastError();
  committed_ = true;
  // Make the rename itself durable.
  const std::filesystem::path folder =
      target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  FileDescriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.ok()) fsync(directory.get());
  return hresult::kOk;
}

HResult WriteWholeFile(const std::filesystem::path& path, std::uint32_t attributes,
                       std::string_view bytes) {
  HResult error = hresult::kOk;
  const auto file = ReplacingFile::Create(path, error, attributes);
  if (!file) return error;
  if (const HResult hr = file->Write(bytes); Failed(hr)) return hr;
  return file->Commit();
}

}  // namespace Zerapet::Platform
