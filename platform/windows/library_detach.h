// What the loader is doing to the DLL this code is linked into, as its
// DllMain saw it (library_entry.cc). Windows half of platform/ only.
#pragma once

namespace Zerapet::Platform {

enum class LibraryDetach {
  kNone,         // loaded (or a program, which has no DllMain of ours)
  kFreeLibrary,  // DLL_PROCESS_DETACH of a FreeLibrary: inside the loader lock
  kProcessEnd,   // DLL_PROCESS_DETACH while the process ends
};

void NoteLibraryDetach(LibraryDetach detach);
LibraryDetach CurrentLibraryDetach();

}  // namespace Zerapet::Platform
