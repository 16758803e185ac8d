// DllMain of a DLL whose static objects own other libraries (QZFORVLMRBK.dll
// and its PKCS #11 module). It only records why the DLL is detached: the
// run-time library destroys the static objects right after it returns, still
// inside the loader lock, and SharedLibrary::FinalizeAndRelease decides from
// this record what may be done there (platform/windows/shared_library.cc).
#include <windows.h>

#include "platform/windows/library_detach.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  using Zerapet::Platform::LibraryDetach;
  if (reason == DLL_PROCESS_DETACH) {
    // A non-null `reserved` means the process is ending (ExitProcess), not a
    // FreeLibrary.
    Zerapet::Platform::NoteLibraryDetach(reserved != nullptr ? LibraryDetach::kProcessEnd
                                                             : LibraryDetach::kFreeLibrary);
  }
  return TRUE;
}
