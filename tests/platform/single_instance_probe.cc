// A second process for the single-instance tests.
//   single_instance_probe try DIR NAME   prints acquired, held or failed
//   single_instance_probe die DIR NAME   takes the lock, prints acquired and
//                                        is killed while holding it
#include <csignal>
#include <iostream>
#include <memory>
#include <string>

#include "platform/single_instance.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string mode = argv[1];
  std::unique_ptr<Zerapet::Platform::SingleInstanceLock> lock;
  const auto outcome = Zerapet::Platform::SingleInstanceLock::TryAcquireIn(argv[2], argv[3], lock);
  switch (outcome) {
    case Zerapet::Platform::LockOutcome::kAcquired:
      std::cout << "acquired" << std::endl;
      break;
    case Zerapet::Platform::LockOutcome::kHeld:
      std::cout << "held" << std::endl;
      break;
    case Zerapet::Platform::LockOutcome::kFailed:
      std::cout << "failed" << std::endl;
      break;
  }
  if (mode == "die" && lock) std::raise(SIGKILL);
  return 0;
}
