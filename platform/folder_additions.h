// What a command adds to a folder, so that it can take it away again: the
// folder's entries are remembered when the command starts, and RemoveAdded
// removes every entry that was not there then (the folder itself, and the
// missing parents made with it, when the command made it). Entries that were there before are never
// touched, nor is anything a link points to.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace Zerapet::Platform {

class FolderAdditions {
 public:
  explicit FolderAdditions(std::filesystem::path folder);

  // False, with `error` naming the entry, when something added could not
  // be removed.
  bool RemoveAdded(std::string* error) const;

 private:
  std::filesystem::path folder_;
  bool existed_ = false;
  std::filesystem::path made_;               // !existed_: the outermost folder made
  std::set<std::filesystem::path> entries_;  // names of the entries it held
};

}  // namespace Zerapet::Platform
