// The device mutex of the key libraries as the named mutex Windows programs
// share: CreateMutexA with the bare name, not owned at first, with a security
// descriptor whose DACL is present and null so that every user's process can
// open it (an existing mutex of that name is opened).
#include "platform/file_lock.h"

#include <windows.h>

#include <string>

namespace Zerapet::Platform {
namespace {

// A name CreateMutexA takes as it is: no backslash (that would name a
// namespace) and no terminator inside.
bool IsPlainMutexName(std::string_view name) {
  return !name.empty() && name.find_first_of(std::string_view("\\\0", 2)) == std::string_view::npos;
}

}  // namespace

std::unique_ptr<NamedFileLock> NamedFileLock::Open(std::string_view name) {
  if (!IsPlainMutexName(name)) return nullptr;
  SECURITY_DESCRIPTOR descriptor{};
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE)) {
    return nullptr;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  const std::string text(name);
  HANDLE mutex = CreateMutexA(&attributes, FALSE, text.c_str());
  if (mutex == nullptr) return nullptr;
  return std::unique_ptr<NamedFileLock>(new NamedFileLock(mutex));
}

// Windows has no folder for a mutex: the name alone counts.
std::unique_ptr<NamedFileLock> NamedFileLock::OpenIn(const std::filesystem::path&,
                                                     std::string_view name) {
  return Open(name);
}

NamedFileLock::~NamedFileLock() { CloseHandle(descriptor_); }

bool NamedFileLock::Lock() const {
  // An abandoned mutex (its holder ended without releasing it) is owned now.
  const DWORD answer = WaitForSingleObject(descriptor_, INFINITE);
  return answer == WAIT_OBJECT_0 || answer == WAIT_ABANDONED;
}

void NamedFileLock::Unlock() const { ReleaseMutex(descriptor_); }

}  // namespace Zerapet::Platform
