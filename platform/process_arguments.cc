#include "platform/process_arguments.h"

#include <mutex>
#include <utility>

namespace Zerapet::Platform {
namespace {

std::mutex& ArgumentsMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::string>& RecordedArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

std::vector<std::string>& RecordedRestartArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

void SetRestartArguments(std::vector<std::string> arguments) {
  std::lock_guard lock(ArgumentsMutex());
  RecordedRestartArguments() = std::move(arguments);
}

std::vector<std::string> RestartArguments() {
  std::lock_guard lock(ArgumentsMutex());
  return RecordedRestartArguments();
}

void SetProcessArguments(std::vector<std::string> arguments) {
  std::lock_guard lock(ArgumentsMutex());
  RecordedArguments() = std::move(arguments);
}

std::vector<std::string> ProcessArguments() {
  std::lock_guard lock(ArgumentsMutex());
  return RecordedArguments();
}

}  // namespace Zerapet::Platform
