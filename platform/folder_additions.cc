#include "platform/folder_additions.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>
#include <vector>

namespace Zerapet::Platform {
namespace {

// Whether `path` itself (not what a link at it points to) is a folder.
bool IsRealFolder(const std::filesystem::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::filesystem::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The outermost of the missing folders that making `folder` makes.
std::filesystem::path OutermostMissing(const std::filesystem::path& folder) {
  std::filesystem::path missing = std::filesystem::absolute(folder).lexically_normal();
  if (!missing.has_filename()) missing = missing.parent_path();
  while (missing.has_relative_path() && !Exists(missing.parent_path())) {
    missing = missing.parent_path();
  }
  return missing;
}

}  // namespace

FolderAdditions::FolderAdditions(std::filesystem::path folder)
    : folder_(std::move(folder)), existed_(Exists(folder_)) {
  if (!existed_) {
    made_ = OutermostMissing(folder_);
    return;
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    entries_.insert(entry.path().filename());
  }
}

bool FolderAdditions::RemoveAdded(std::string* error) const {
  std::error_code ec;
  if (!existed_) {
    // remove_all takes links away without following them.
    if (IsRealFolder(made_)) std::filesystem::remove_all(made_, ec);
    if (ec && error != nullptr) *error = "cannot remove " + made_.string() + ": " + ec.message();
    return !ec;
  }
  std::vector<std::filesystem::path> added;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    if (!entries_.contains(entry.path().filename())) added.push_back(entry.path());
  }
  if (ec) {
    if (error != nullptr) *error = "cannot read " + folder_.string() + ": " + ec.message();
    return false;
  }
  for (const auto& path : added) {
    std::filesystem::remove_all(path, ec);
    if (ec) {
      if (error != nullptr) *error = "cannot remove " + path.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace Zerapet::Platform
