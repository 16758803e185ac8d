#include "probes/wow64.h"

#include <atomic>

#include "platform/current_environment.h"
#include "platform/fs_redirection.h"

namespace Zerapet::System {
namespace {

// The redirection state before the last DisableFsRedirection.
std::atomic<bool> saved_redirection{true};

}  // namespace

bool Is64BitSystem() {
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  return root != nullptr && root->settings().machine_is_64bit;
}

bool IsRunningUnderWow64() {
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  return root != nullptr && root->settings().machine_is_64bit && root->settings().process_is_32bit;
}

bool DisableFsRedirection() {
  if (!IsRunningUnderWow64()) return false;
  saved_redirection = Platform::SetFsRedirectionForThisThread(false);
  return true;
}

bool RevertFsRedirection() {
  if (!IsRunningUnderWow64()) return false;
  Platform::SetFsRedirectionForThisThread(saved_redirection);
  return true;
}

}  // namespace Zerapet::System
