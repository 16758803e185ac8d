#include "platform/current_environment.h"

#include <cstdlib>
#include <mutex>

namespace Zerapet::Platform {
namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<EnvironmentRoot>& Current() {
  static std::unique_ptr<EnvironmentRoot> root;
  return root;
}

}  // namespace

EnvironmentRoot* CurrentEnvironment(std::string* error) {
  std::lock_guard lock(Mutex());
  auto& root = Current();
  if (!root) {
    const std::filesystem::path directory = EnvironmentRoot::DefaultDirectory();
    CreateOptions options;
    // The root at the default place, not chosen through $VLM_ROOT, stands for
    // this machine: it uses the hosts file the resolver really reads.
    const char* chosen = std::getenv("VLM_ROOT");
    options.link_system_hosts = chosen == nullptr || *chosen == '\0';
    root = EnvironmentRoot::OpenOrCreate(directory, options, error);
  }
  return root.get();
}

std::unique_ptr<EnvironmentRoot> SetCurrentEnvironment(std::unique_ptr<EnvironmentRoot> root) {
  std::lock_guard lock(Mutex());
  std::swap(Current(), root);
  return root;
}

}  // namespace Zerapet::Platform
