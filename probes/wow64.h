// The machine's architecture and whether this program runs under WOW64, as
// the current environment root records them.
#pragma once

namespace Zerapet::System {

// True when the emulated Windows is a 64-bit system.
bool Is64BitSystem();

// True when the program is a 32-bit process on a 64-bit Windows (WOW64).
bool IsRunningUnderWow64();

// Switches WOW64 file-system redirection off for the calling thread, keeping
// its former state in the one slot of the process. False, with nothing
// changed, when the program does not run under WOW64. Pairs must not nest
// nor overlap across threads, and the revert runs on the disabling thread.
bool DisableFsRedirection();

// Restores the state DisableFsRedirection kept. False when the program does
// not run under WOW64.
bool RevertFsRedirection();

}  // namespace Zerapet::System
