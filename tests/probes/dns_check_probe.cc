// Runs the DNS check of one entry in the environment root ROOT (made when
// missing), for a test that runs it in a network namespace of its own with
// its own DNS server:
//   dns_check_probe ROOT NAME ACCEPTED
// prints "dns NAME ACCEPTED: RESULT".
#include <iostream>
#include <memory>
#include <string>

#include "engine/check_fix_dns.h"
#include "platform/current_environment.h"
#include "platform/environment_root.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: dns_check_probe ROOT NAME ACCEPTED\n";
    return 2;
  }
  std::string error;
  auto root = Zerapet::Platform::EnvironmentRoot::OpenOrCreate(argv[1], {}, &error);
  if (root == nullptr) {
    std::cerr << error << "\n";
    return 1;
  }
  Zerapet::Platform::SetCurrentEnvironment(std::move(root));
  Zerapet::Assistant::ConfigEntry entry;
  entry.text = argv[2];
  entry.attributes.Set("ip", argv[3]);
  std::cout << "dns " << argv[2] << " " << argv[3] << ": "
            << Zerapet::Assistant::CheckFixDns().Check(entry) << "\n";
  return 0;
}
