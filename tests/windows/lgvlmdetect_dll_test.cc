// LgVlmDetect.dll loaded by name as a Windows program loads it. Wine lists
// no disks through SetupAPI, so every key export answers "no key"; the key
// tool check runs against real processes named as the tool.
#include <windows.h>

#include <array>
#include <string>

#include "gtest/gtest.h"
#include "tests/windows/windows_test_support.h"

namespace Zerapet::Testing {
namespace {

using NoArgument = int (*)();
using WithBuffer = int (*)(char*);

// GoogleTest builds a new fixture object for each test, so each test loads the library itself, and
// a failed load ends the test in SetUp before its body runs.
class LgVlmDetectDllTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(library_.loaded()); }

  // A fatal ASSERT_ cannot be used in a function that returns a value, so a missing export is
  // recorded as a failure under its name and null still goes back to the caller.
  template <typename Function>
  Function Export(const char* name) {
    auto function = library_.Find<Function>(name);
    EXPECT_NE(function, nullptr) << name;
    return function;
  }

  LoadedLibrary library_{"LgVlmDetect.dll"};
};

TEST_F(LgVlmDetectDllTest, WithoutDisksEveryKeyExportSaysNoKey) {
  // The 'x' filling makes a write by the export show up, even a lone terminating zero.
  std::array<char, 16> id{};
  id.fill('x');
  std::array<char, 16> date{};
  date.fill('x');
  EXPECT_EQ(Export<NoArgument>("CheckKeyConnection")(), 1);
  EXPECT_EQ(Export<NoArgument>("CheckKeyLockStatus")(), 2);
  EXPECT_EQ(Export<WithBuffer>("CheckKeyId")(id.data()), 1);
  EXPECT_EQ(Export<NoArgument>("CheckKeyCertReg")(), 2);
  EXPECT_EQ(Export<WithBuffer>("CheckKeyCertDate")(date.data()), 2);
  // Nothing written without a key.
  EXPECT_EQ(id, (std::array<char, 16>{'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x',
                                      'x', 'x', 'x', 'x'}));
  EXPECT_EQ(date[0], 'x');
  // "Linguo" takes 6 characters and a terminating zero, indexes 0 to 6, so index 7 must still hold
  // 'x' afterwards.
  std::array<char, 8> maker{};
  maker.fill('x');
  EXPECT_EQ(Export<WithBuffer>("CheckKeyFactory")(maker.data()), 0);
  EXPECT_STREQ(maker.data(), "Linguo");
  EXPECT_EQ(maker[7], 'x');
  EXPECT_EQ(Export<WithBuffer>("CheckKeyFactory")(nullptr), 0);
}

// A copy of the stand-in program running under `name` until the object goes.
class KeyToolProcess {
 public:
  // Returns only once the program has signalled that it runs, or has failed to; each early return
  // leaves running_ok_ false, which the tests assert on.
  KeyToolProcess(const std::filesystem::path& folder, const std::string& name) {
    const auto program = folder / name;
    if (!CopyFileW(HostPath(KEY_TOOL_STAND_IN).wstring().c_str(), program.wstring().c_str(),
                   FALSE)) {
      return;
    }
    // The process id separates test processes running side by side, the program name separates two
    // tools started by one of them.
    const std::string tag = std::to_string(GetCurrentProcessId()) + "." + name;
    const std::string running_name = "VlmTestKeyToolRunning." + tag;
    const std::string quit_name = "VlmTestKeyToolQuit." + tag;
    running_ = CreateEventA(nullptr, TRUE, FALSE, running_name.c_str());
    quit_ = CreateEventA(nullptr, TRUE, FALSE, quit_name.c_str());
    std::string command_line;
    command_line.append(1, '"').append(program.string()).append("\" ");
    command_line.append(running_name).append(" ").append(quit_name);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_)) {
      process_ = {};
      return;
    }
    // The process handle is waited on too, so a program that exits before signalling ends the wait
    // with WAIT_OBJECT_0 + 1, and running() is false instead of the test hanging.
    const HANDLE handles[] = {running_, process_.hProcess};
    running_ok_ = WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
  }
  ~KeyToolProcess() {
    // Waiting for the exit matters: Windows does not delete or overwrite the file of a running
    // program, and the folder is used again or removed afterwards.
    if (process_.hProcess != nullptr) {
      SetEvent(quit_);
      WaitForSingleObject(process_.hProcess, INFINITE);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    if (running_ != nullptr) CloseHandle(running_);
    if (quit_ != nullptr) CloseHandle(quit_);
  }
  KeyToolProcess(const KeyToolProcess&) = delete;
  KeyToolProcess& operator=(const KeyToolProcess&) = delete;
  bool running() const { return running_ok_; }

 private:
  HANDLE running_ = nullptr;
  HANDLE quit_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool running_ok_ = false;
};

TEST_F(LgVlmDetectDllTest, KeyToolIsFoundByItsExactName) {
  const auto check_tool = Export<NoArgument>("CheckKeyMTEnable");
  ScratchFolder folder;
  EXPECT_EQ(check_tool(), 1);
  {
    // This process must be gone before the exact name is tried, hence the inner scope; otherwise
    // the final 0 could not be put down to the second process alone.
    const KeyToolProcess other_case(folder.path(), "vlm_lgkit.exe");
    ASSERT_TRUE(other_case.running());
    EXPECT_EQ(check_tool(), 1);
  }
  const KeyToolProcess tool(folder.path(), "VLM_LgKit.exe");
  ASSERT_TRUE(tool.running());
  EXPECT_EQ(check_tool(), 0);
}

}  // namespace
}  // namespace Zerapet::Testing
