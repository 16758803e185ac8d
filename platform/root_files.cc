#include "platform/root_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_descriptor.h"

namespace Zerapet::Platform {
namespace {

constexpr mode_t kNewFolderMode = 0777;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kExecutableBits = 0111;

bool Fail(std::string* error, const std::filesystem::path& path, std::string_view why) {
  if (error != nullptr) *error = path.string() + ": " + std::string(why);
  return false;
}

std::string Reason(int error_number) {
  if (error_number == ELOOP) return "is a symbolic link";
  if (error_number == ENOTDIR) return "is not a folder";
  return std::strerror(error_number);
}

// The names from `root` to `path`; false when `path` is not below `root`.
bool NamesBelow(const std::filesystem::path& root, const std::filesystem::path& path,
                std::vector<std::string>& names) {
  const std::filesystem::path relative =
      path.lexically_normal().lexically_relative(root.lexically_normal());
  if (relative.empty() || relative.is_absolute()) return false;
  for (const auto& part : relative) {
    const std::string name = part.string();
    if (name == ".." || name.empty()) return false;
    if (name != ".") names.push_back(name);
  }
  return !names.empty();
}

// Opens the root and walks (making missing folders) the first `count`
// names, refusing links. The descriptor of the last folder is left in `fd`.
bool OpenFolders(const std::filesystem::path& root, const std::vector<std::string>& names,
                 std::size_t count, FileDescriptor& fd, std::string* error) {
  fd.Reset(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(error, root, std::strerror(errno));
  std::filesystem::path walked = root;
  for (std::size_t i = 0; i < count; ++i) {
    walked /= names[i];
    if (mkdirat(fd.get(), names[i].c_str(), kNewFolderMode) != 0 && errno != EEXIST) {
      return Fail(error, walked, std::strerror(errno));
    }
    const int next =
        openat(fd.get(), names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return Fail(error, walked, Reason(errno));
    fd.Reset(next);
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool MakeFolderInRoot(const std::filesystem::path& root, const std::filesystem::path& path,
                      std::string* error) {
  std::vector<std::string> names;
  if (!NamesBelow(root, path, names)) return Fail(error, path, "is not below the root");
  FileDescriptor folder;
  return OpenFolders(root, names, names.size(), folder, error);
}

bool WriteFileInRoot(const std::filesystem::path& root, const std::filesystem::path& path,
                     std::string_view bytes, bool executable, std::string* error) {
  std::vector<std::string> names;
  if (!NamesBelow(root, path, names)) return Fail(error, path, "is not below the root");
  FileDescriptor folder;
  if (!OpenFolders(root, names, names.size() - 1, folder, error)) return false;
  const char* name = names.back().c_str();
  const mode_t mode = executable ? kNewFileMode | kExecutableBits : kNewFileMode;
  FileDescriptor file(
      openat(folder.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (file.get() < 0 && errno == EEXIST) {
    // Made earlier in this creation (a profile over the one it includes).
    file.Reset(openat(folder.get(), name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.get() >= 0 && (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))) {
      return Fail(error, path, "is not a regular file");
    }
    if (file.get() >= 0 &&
        (ftruncate(file.get(), 0) != 0 ||
         (executable && fchmod(file.get(), (info.st_mode & 07777) | kExecutableBits) != 0))) {
      return Fail(error, path, std::strerror(errno));
    }
  }
  if (file.get() < 0) return Fail(error, path, Reason(errno));
  if (!WriteAll(file.get(), bytes)) return Fail(error, path, std::strerror(errno));
  return true;
}

}  // namespace Zerapet::Platform
