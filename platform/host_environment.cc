#include "platform/host_environment.h"

#include <cstdlib>

namespace Zerapet::Platform {

std::optional<std::string> HostEnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace Zerapet::Platform
