#include "tools/vlmctl/vlmctl_context.h"

#include <cstdlib>
#include <ostream>

#include "engine/config_document.h"
#include "platform/current_environment.h"
#include "platform/file_io.h"

namespace Zerapet::Vlmctl {

Context::Context(std::filesystem::path root_directory, std::ostream& out, std::ostream& err)
    : root_directory_(std::move(root_directory)), out_(out), err_(err) {}

Platform::EnvironmentRoot* Context::Environment() {
  if (environment_ != nullptr) return environment_;
  std::string error;
  Platform::CreateOptions options;
  // A root at the default place stands for this machine: it uses the hosts
  // file the resolver really reads.
  options.link_system_hosts = root_directory_ == Platform::EnvironmentRoot::DefaultDirectory() &&
                              std::getenv("VLM_ROOT") == nullptr;
  auto root = Platform::EnvironmentRoot::OpenOrCreate(root_directory_, options, &error);
  if (!root) {
    err_ << "vlmctl: " << error << "\n";
    return nullptr;
  }
  environment_ = root.get();
  Platform::SetCurrentEnvironment(std::move(root));
  return environment_;
}

}  // namespace Zerapet::Vlmctl

namespace Zerapet::Vlmctl {

bool LoadConfigurationFile(Context& context, const std::string& file) {
  std::string text;
  if (Failed(Platform::ReadWholeFile(file, Platform::file_attribute::kNormal, text))) {
    context.err() << "vlmctl: cannot read " << file << "\n";
    return false;
  }
  Assistant::ClearConfigDocument();
  if (!Assistant::ParseConfigDocument(text)) {
    context.err() << "vlmctl: " << file << " is not a configuration document\n";
    return false;
  }
  return true;
}

}  // namespace Zerapet::Vlmctl
