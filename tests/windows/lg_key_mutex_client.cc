// A second process using the key library's checks on its own simulated key:
// CheckKeyLockStatus, stopping inside the lock-state command (the device
// mutex held) until the test lets it go. Arguments: the event set when it has
// stopped there, the event that lets it go on, and the key's disk name. Its
// exit code is the export's answer.
#include <windows.h>

#include "lgvlmdetect/lgvlmdetect.h"
#include "tests/support/lg_key_simulator.h"

int main(int argc, char** argv) {
  using Zerapet::Testing::Bytes;
  if (argc != 4) return 100;
  HANDLE stopped = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
  HANDLE go_on = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
  if (stopped == nullptr || go_on == nullptr) return 101;
  Zerapet::Testing::LgKeySimulator simulator;
  Zerapet::Testing::SimulatedKey key;
  key.faults.receive_block = [stopped, go_on](const Bytes& command) -> std::optional<Bytes> {
    if (command.size() > 1 && command[1] == 0xE7) {
      SetEvent(stopped);
      WaitForSingleObject(go_on, INFINITE);
    }
    return std::nullopt;
  };
  simulator.AddKey(argv[3], key);
  return CheckKeyLockStatus();
}
