// A file written in pieces that replaces its target only when complete: the
// bytes go to a temporary file beside the target, which is renamed over it
// on Commit; a file dropped before Commit leaves the target as it was.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/error_codes.h"

namespace Zerapet::Platform {

class ReplacingFile {
 public:
  // Starts a replacement of `target`. Null with the Windows-style error in
  // `error` when the target's folder does not exist (path not found), the
  // target is a folder (access denied) or the temporary file cannot be made.
  static std::unique_ptr<ReplacingFile> Create(const std::filesystem::path& target, HResult& error);
  ~ReplacingFile();  // removes the temporary file unless committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  HResult Write(std::string_view bytes);
  // Flushes the bytes to disk and renames the temporary file over the target.
  HResult Commit();

 private:
  ReplacingFile(int fd, std::filesystem::path target, std::string temporary);
  int fd_ = -1;
  std::filesystem::path target_;
  std::string temporary_;
  bool committed_ = false;
};

}  // namespace Zerapet::Platform
