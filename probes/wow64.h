// The machine's architecture and whether this program runs under WOW64, as
// the current environment root records them.
#pragma once

namespace Zerapet::System {

// True when the emulated Windows is a 64-bit system.
bool Is64BitSystem();

// True when the program is a 32-bit process on a 64-bit Windows (WOW64).
bool IsRunningUnderWow64();

}  // namespace Zerapet::System
