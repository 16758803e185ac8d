// Whether WOW64 file-system redirection (System32 seen as SysWOW64 by a
// 32-bit process on a 64-bit machine) is in force on the calling thread.
// It is on for every thread until that thread switches it off.
#pragma once

namespace Zerapet::Platform {

bool FsRedirectionEnabledForThisThread();

// Switches redirection on or off for the calling thread and answers whether
// it was on before.
bool SetFsRedirectionForThisThread(bool enabled);

}  // namespace Zerapet::Platform
