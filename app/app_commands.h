// The application's lifetime: the single-instance lock, the running flag of
// the main loop, "AppPath", QuitApplication and RestartApplication.
// Process-wide, as the program has one of each.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_dispatch.h"
#include "platform/message_loop.h"
#include "ui/bs_dialog.h"

namespace Zerapet::App {

// The name of the single-instance lock.
inline constexpr std::string_view kSingleInstanceName = "{8C17348F-DCC9-4094-A780-C62A09928B80}";
// The environment variable naming the program's folder.
inline constexpr std::u16string_view kAppPathVariable = u"AppPath";

enum class InstanceCheck {
  kFirst,    // this process holds the lock now
  kRunning,  // another instance holds it
  kFailed,   // the lock cannot be made
};

// Takes the single-instance lock; it is held until released by
// RestartApplication, ReleaseSingleInstance or the end of the process.
// `error` (optional) says why when the answer is kFailed.
InstanceCheck AcquireSingleInstance(std::string* error = nullptr);
void ReleaseSingleInstance();
bool HoldsSingleInstance();

// Sets "AppPath" to the executable's folder (no trailing separator) in the
// process environment. Answers the value; nothing when the executable's path
// cannot be read.
std::optional<std::string> SetAppPathVariable();

// The loop QuitApplication and RestartApplication wake when they are called
// on another thread (the UI thread's loop); none until set.
void SetApplicationLoop(Platform::MessageLoop* loop);

// True from process start until QuitApplication or RestartApplication.
bool IsRunning();

// Drops the commands still waiting in the asynchronous call queue (the
// running one finishes), posts a quit request (exit code 0) to the calling
// thread's loop and clears the running flag. Called on another thread, it
// also wakes the application's loop, which ends when it sees the cleared
// flag. The single-instance lock stays held until the process ends.
void QuitApplication();

// Releases the single-instance lock first, so that the new instance passes
// its check while this one is still ending; then starts the program's own
// executable with this process's environment, detached and with no
// arguments (a failed start is not reported); then ends as QuitApplication
// does.
void RestartApplication();

// Runs the application's loop (the UI thread's) until a quit request
// arrives or the running flag is cleared; answers the exit code.
int RunApplicationLoop(Platform::MessageLoop& loop);

}  // namespace Zerapet::App
