// Starts as the assistant does: the environment root given as the first
// argument, then the protection modules. Prints what was bound and ends
// normally, so that the modules are released at exit.
#include <iostream>
#include <string>

#include "platform/current_environment.h"
#include "probes/protection_modules.h"

int main(int argc, char** argv) {
  using namespace Zerapet;
  if (argc != 2) return 2;
  std::string error;
  auto root = Platform::EnvironmentRoot::Open(argv[1], &error);
  if (!root) {
    std::cerr << error << "\n";
    return 2;
  }
  Platform::SetCurrentEnvironment(std::move(root));
  System::LoadProtectionModules();
  System::LoadProtectionModules();  // once only
  const auto& screen = System::ScreenProtection();
  const auto& trojan = System::TrojanScan();
  std::cout << "screen " << screen.module.has_value() << (screen.switch_protect != nullptr)
            << (screen.is_protect_on != nullptr) << "\n"
            << "trojan " << trojan.module.has_value() << (trojan.show_window != nullptr)
            << (trojan.close_window != nullptr) << (trojan.get_work_status != nullptr)
            << (trojan.set_language != nullptr) << "\n";
  return 0;
}
