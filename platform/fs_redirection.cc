#include "platform/fs_redirection.h"

namespace Zerapet::Platform {
namespace {

thread_local bool redirection_enabled = true;

}  // namespace

bool FsRedirectionEnabledForThisThread() { return redirection_enabled; }

bool SetFsRedirectionForThisThread(bool enabled) {
  const bool previous = redirection_enabled;
  redirection_enabled = enabled;
  return previous;
}

}  // namespace Zerapet::Platform
