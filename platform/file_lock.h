// A lock shared by every process of this user that uses the same name, as a
// named mutex is on Windows: a file "<name>.lock" in the user's run-time
// folder (UserRuntimeDirectory()), held with an exclusive flock. Each
// NamedFileLock is an opening of its own, so two of them exclude each other
// in one process as well. The kernel drops the lock when its holder dies.
//
// On Windows (platform/windows/file_lock.cc) it is the named mutex itself,
// "<name>" without a namespace prefix and open to everyone (a null DACL), so
// it is shared with every program using the same name. A Windows mutex
// belongs to a thread: two openings exclude each other between threads and
// processes, not within one thread; a holder that dies abandons it, and the
// next waiter gets it.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace Zerapet::Platform {

class NamedFileLock {
 public:
  // Opens (creating when missing) the lock named `name` without taking it.
  // Null when the name is not a plain file name or the file cannot be opened.
  static std::unique_ptr<NamedFileLock> Open(std::string_view name);
  // The same in an explicit folder (tests).
  static std::unique_ptr<NamedFileLock> OpenIn(const std::filesystem::path& directory,
                                               std::string_view name);

  ~NamedFileLock();
  NamedFileLock(const NamedFileLock&) = delete;
  NamedFileLock& operator=(const NamedFileLock&) = delete;

  // Waits without time limit until this opening holds the lock. False only
  // when the lock cannot be taken at all.
  bool Lock() const;
  void Unlock() const;

 private:
#if defined(_WIN32)
  using Descriptor = void*;  // the mutex's HANDLE
#else
  using Descriptor = int;
#endif
  explicit NamedFileLock(Descriptor descriptor) : descriptor_(descriptor) {}
  Descriptor descriptor_;
};

// Holds a NamedFileLock for one scope.
class ScopedFileLock {
 public:
  explicit ScopedFileLock(const NamedFileLock& lock) : lock_(lock), held_(lock.Lock()) {}
  ~ScopedFileLock() {
    if (held_) lock_.Unlock();
  }
  ScopedFileLock(const ScopedFileLock&) = delete;
  ScopedFileLock& operator=(const ScopedFileLock&) = delete;
  bool held() const { return held_; }

 private:
  const NamedFileLock& lock_;
  bool held_;
};

}  // namespace Zerapet::Platform
