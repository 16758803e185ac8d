#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_io.h"

namespace Zerapet::Platform {
namespace {

HResult LastError() {
  return HResultFromWin32(static_cast<std::uint32_t>(Win32ErrorFromErrno(errno)));
}

}  // namespace

std::unique_ptr<ReplacingFile> ReplacingFile::Create(const std::filesystem::path& target,
                                                     HResult& error) {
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
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  std::string temporary = (folder / name).string();
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = LastError();
    return nullptr;
  }
  // An existing file keeps its permissions; a new one gets the usual mode.
  struct stat existing {};
  const mode_t mode = stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
  if (fchmod(fd, mode) != 0) {
    error = LastError();
    close(fd);
    unlink(temporary.c_str());
    return nullptr;
  }
  error = hresult::kOk;
  return std::unique_ptr<ReplacingFile>(new ReplacingFile(fd, target, std::move(temporary)));
}

ReplacingFile::ReplacingFile(int fd, std::filesystem::path target, std::string temporary)
    : fd_(fd), target_(std::move(target)), temporary_(std::move(temporary)) {}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(temporary_.c_str());
}

// Not const: it changes the file the object stands for.
// NOLINTNEXTLINE(readability-make-member-function-const)
HResult ReplacingFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return hresult::kOk;
}

HResult ReplacingFile::Commit() {
  if (fsync(fd_) != 0) return LastError();
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return LastError();
  if (rename(temporary_.c_str(), target_.c_str()) != 0) return LastError();
  committed_ = true;
  return hresult::kOk;
}

}  // namespace Zerapet::Platform
