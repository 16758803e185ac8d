// Starting programs of the (emulated) machine: command lines, documents and
// addresses, and pages in Internet Explorer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error_codes.h"

namespace Zerapet::System {

// The longest command line LaunchCommandLine takes (its buffer holds 520
// characters with the terminator).
inline constexpr std::size_t kMaxCommandLine = 519;

// Starts the program `command_line` names (a Windows path inside the
// environment root, quoted when it holds blanks) with the arguments that
// follow, split as Windows splits them. Never goes through a shell. A host
// executable or script runs directly; a Windows program ("MZ") runs through
// `wine` when that is installed. `as_desktop_user` on Vista and later runs
// it as the desktop user this elevated process acts for, and fails when
// there is none. Answers -1 on failure, the exit code when waiting, 0
// otherwise. With `time_limit` a waited-for program and what it started are
// killed when the time is up (Platform::kLaunchTimedOut is answered).
std::int32_t LaunchCommandLine(std::u16string_view command_line, bool wait, bool as_desktop_user,
                               std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// Opens `file`: an address ("scheme://...") with the desktop's default
// handler (xdg-open), a Windows path as a program with `parameters` as its
// argument text. `hidden` has no effect here. Answers the exit code when
// waiting, -1 otherwise or on failure; `time_limit` as for
// LaunchCommandLine.
std::int32_t ShellRun(std::u16string_view file, std::u16string_view parameters, bool hidden,
                      bool wait,
                      std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// Opens `url` in Internet Explorer as the desktop user: 0 when it started,
// hresult::kFail when it could not, 0x80070002 when there is no browser.
HResult OpenUrlInIE(std::u16string_view url);

}  // namespace Zerapet::System
