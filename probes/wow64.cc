#include "probes/wow64.h"

#include <atomic>

#include "platform/current_environment.h"
#include "probes/resolve_export.h"

namespace Zerapet::System {
namespace {

// The redirection state before the last DisableFsRedirection: the one slot
// of the process.
std::atomic<bool> saved_redirection{true};

}  // namespace

bool Is64BitSystem() {
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  return root != nullptr && root->settings().machine_is_64bit;
}

bool IsRunningUnderWow64() {
  const auto is_wow64_process = ResolveExportAs<IsWow64ProcessFunction>(u"kernel32", "IsWow64Process");
  if (is_wow64_process == nullptr) return false;
  bool wow64 = false;
  return is_wow64_process(&wow64) && wow64;
}

bool DisableFsRedirection() {
  if (!IsRunningUnderWow64()) return false;
  const auto disable = ResolveExportAs<Wow64DisableFsRedirectionFunction>(
      u"kernel32", "Wow64DisableWow64FsRedirection");
  if (disable == nullptr) return false;
  bool old_state = true;
  const bool done = disable(&old_state);
  if (done) saved_redirection = old_state;
  return done;
}

bool RevertFsRedirection() {
  if (!IsRunningUnderWow64()) return false;
  const auto revert = ResolveExportAs<Wow64RevertFsRedirectionFunction>(
      u"kernel32", "Wow64RevertWow64FsRedirection");
  if (revert == nullptr) return false;
  return revert(saved_redirection);
}

}  // namespace Zerapet::System
