#include "probes/wow64.h"

#include "platform/current_environment.h"

namespace Zerapet::System {

bool Is64BitSystem() {
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  return root != nullptr && root->settings().machine_is_64bit;
}

bool IsRunningUnderWow64() {
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  return root != nullptr && root->settings().machine_is_64bit && root->settings().process_is_32bit;
}

}  // namespace Zerapet::System
