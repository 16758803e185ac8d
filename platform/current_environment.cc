#include "platform/current_environment.h"

#include <mutex>

#include "platform/default_environment.h"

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
  if (!root) root = OpenDefaultEnvironment(error);
  return root.get();
}

std::unique_ptr<EnvironmentRoot> SetCurrentEnvironment(std::unique_ptr<EnvironmentRoot> root) {
  std::lock_guard lock(Mutex());
  std::swap(Current(), root);
  return root;
}

}  // namespace Zerapet::Platform
