// Prints what the host network answers, for a test that runs it in a
// network namespace of its own: "ip=<address>", then "mask <a>=<mask>" for
// each address given.
#include <iostream>

#include "platform/host_network.h"

int main(int argc, char** argv) {
  std::cout << "ip=" << Zerapet::Platform::HostIpv4Address() << "\n";
  for (int i = 1; i < argc; ++i) {
    std::cout << "mask " << argv[i] << "=" << Zerapet::Platform::Ipv4NetmaskOf(argv[i]) << "\n";
  }
  return 0;
}
