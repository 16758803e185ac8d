#include "platform/default_environment.h"

#include <cstdlib>

namespace Zerapet::Platform {

std::unique_ptr<EnvironmentRoot> OpenDefaultEnvironment(std::string* error) {
  CreateOptions options;
  // As for the current root: the root at the default place, not chosen
  // through $VLM_ROOT, stands for this machine.
  const char* chosen = std::getenv("VLM_ROOT");
  options.link_system_hosts = chosen == nullptr || *chosen == '\0';
  return EnvironmentRoot::OpenOrCreate(EnvironmentRoot::DefaultDirectory(), options, error);
}

}  // namespace Zerapet::Platform
