// A file written in pieces that replaces its target only when complete: the
// bytes go to a temporary file beside the target, which is renamed over it
// on Commit; a file dropped before Commit leaves the target as it was. A
// symbolic link is followed to the file it names (the real machine's hosts
// link). An existing target keeps its mode and owner; a new one gets what
// the umask leaves. Temporaries that an earlier writer of the same target
// left behind (killed half way) are removed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "common/error_codes.h"
#include "platform/file_descriptor.h"

namespace Zerapet::Platform {

class ReplacingFile {
 public:
  // Starts a replacement of `target`; `attributes` as WriteWholeFile takes
  // them (read-only makes a new file without write permission). Null with
  // the Windows-style error in `error` when the target's folder does not
  // exist (path not found), the target is a folder or may not be written
  // (access denied) or the temporary file cannot be made.
  static std::unique_ptr<ReplacingFile> Create(const std::filesystem::path& target, HResult& error,
                                               std::uint32_t attributes = 0);
  ~ReplacingFile();  // removes the temporary file unless committed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  HResult Write(std::string_view bytes);
  // Flushes the bytes to disk, renames the temporary file over the target
  // and makes the rename durable.
  HResult Commit();

 private:
  ReplacingFile(FileDescriptor fd, std::filesystem::path target, std::string temporary)
      : fd_(std::move(fd)), target_(std::move(target)), temporary_(std::move(temporary)) {}

  FileDescriptor fd_;
  std::filesystem::path target_;
  std::string temporary_;
  bool keep_owner_ = false;  // the target existed: its owner goes to the new file
  uid_t owner_ = 0;
  gid_t group_ = 0;
  bool committed_ = false;
};

}  // namespace Zerapet::Platform
