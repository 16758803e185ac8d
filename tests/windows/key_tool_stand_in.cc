// A program that only runs: copied under the key tool's name ("VLM_LgKit.exe")
// for CheckKeyMTEnable. Arguments: the event it sets once it runs, and the
// event it waits for before it ends.
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE running = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
  HANDLE quit = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
  if (running == nullptr || quit == nullptr) return 3;
  SetEvent(running);
  WaitForSingleObject(quit, INFINITE);
  return 0;
}
