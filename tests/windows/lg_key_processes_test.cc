// Two real processes on one key: the device mutex is the named mutex of the
// device path's digest, held by the library for a whole key operation, seen
// by another process under exactly that name, and taken over when its holder
// dies.
#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "lgvlmdetect/key_id.h"
#include "lgvlmdetect/lgvlmdetect.h"
#include "tests/support/lg_key_simulator.h"
#include "tests/windows/simulated_disks.h"
#include "tests/windows/windows_test_support.h"

namespace Zerapet::Testing {
namespace {

// The disk of this test process's key: the device mutex is named after the
// disk's path, and test processes run side by side.
std::string KeyDisk() { return "sdkey" + std::to_string(GetCurrentProcessId()); }

class KeyClient {
 public:
  KeyClient() {
    const std::string tag = std::to_string(GetCurrentProcessId());
    stopped_name_ = "VlmTestKeyClientStopped." + tag;
    go_on_name_ = "VlmTestKeyClientGoOn." + tag;
    stopped_ = CreateEventA(nullptr, TRUE, FALSE, stopped_name_.c_str());
    go_on_ = CreateEventA(nullptr, TRUE, FALSE, go_on_name_.c_str());
    // Appended piece by piece: GCC 12 at -O3 misreads a concatenation
    // starting with a literal (-Wrestrict).
    std::string command_line;
    command_line.append(1, '"').append(HostPath(LG_KEY_MUTEX_CLIENT).string()).append("\" ");
    command_line.append(stopped_name_)
        .append(" ")
        .append(go_on_name_)
        .append(" ")
        .append(KeyDisk());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_)) {
      process_ = {};
    }
  }
  ~KeyClient() {
    if (process_.hProcess != nullptr) {
      SetEvent(go_on_);
      WaitForSingleObject(process_.hProcess, INFINITE);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    CloseHandle(stopped_);
    CloseHandle(go_on_);
  }
  KeyClient(const KeyClient&) = delete;
  KeyClient& operator=(const KeyClient&) = delete;

  bool started() const { return process_.hProcess != nullptr; }
  // Waits until the client stands inside its key operation.
  bool WaitUntilInsideTheOperation() const {
    const HANDLE handles[] = {stopped_, process_.hProcess};
    return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
  }
  DWORD LetGoAndWait() const {
    SetEvent(go_on_);
    WaitForSingleObject(process_.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  void Kill() const {
    TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, INFINITE);
  }

 private:
  std::string stopped_name_;
  std::string go_on_name_;
  HANDLE stopped_ = nullptr;
  HANDLE go_on_ = nullptr;
  PROCESS_INFORMATION process_{};
};

std::string MutexNameOfDisk(const std::string& disk) {
  return LgVlmDetect::DeviceMutexName(SimulatedDiskPath(disk));
}

TEST(LgKeyProcesses, AnotherProcessSeesTheDeviceMutexHeldDuringAKeyOperation) {
  KeyClient client;
  ASSERT_TRUE(client.started());
  ASSERT_TRUE(client.WaitUntilInsideTheOperation());
  // The name is the 59-character digest text, without a namespace prefix.
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, MutexNameOfDisk(KeyDisk()).c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(client.LetGoAndWait(), 0u);  // not locked
  EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

TEST(LgKeyProcesses, MutexOfAProcessThatDiedIsTakenOver) {
  KeyClient client;
  ASSERT_TRUE(client.started());
  ASSERT_TRUE(client.WaitUntilInsideTheOperation());
  // Held open here so that the mutex outlives its holder.
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, MutexNameOfDisk(KeyDisk()).c_str());
  ASSERT_NE(mutex, nullptr);
  client.Kill();
  LgKeySimulator simulator;
  SimulatedKey key;
  key.card.lock_state = 1;
  simulator.AddKey(KeyDisk(), key);
  EXPECT_EQ(CheckKeyLockStatus(), 1);
  CloseHandle(mutex);
}

}  // namespace
}  // namespace Zerapet::Testing
