// Dynamic libraries through LoadLibraryA, GetProcAddress and FreeLibrary.
//
// Finalising a library loaded by a DLL when that DLL is unloaded. The DLL's
// static objects are destroyed inside DllMain (DLL_PROCESS_DETACH), which
// runs under the loader lock. Calling a module's C_Finalize there can
// deadlock (a module that stops its own threads waits for them, and a thread
// cannot end without the loader lock), and FreeLibrary there unloads a DLL
// in the middle of another's detach. So, inside the detach of a FreeLibrary:
//   1. a new thread is started whose start routine is the module's own
//      finalize function (one pointer argument, null; the x64 calling
//      convention of a thread routine), so no code of the DLL being unloaded
//      runs after DllMain returns; the thread starts once the loader lock is
//      free and nobody here waits for it;
//   2. the thread pool is asked to call FreeLibrary on the module once that
//      thread has ended (a one-shot wait whose callback is FreeLibrary
//      itself, again only system and module code);
//   3. an event named after the process and the module is set when the
//      thread has ended, and a Load in this process that gets the same
//      module (typically the next load of the same DLL) waits for it, so
//      that a module is never initialised again before its last
//      finalisation is over.
// The thread, wait and event handles of a hand-over are left open: one of
// each per unload. When the process ends (ExitProcess) nothing is called:
// the modules loaded after this DLL have been detached already, and Windows
// frees them. Outside any detach (a program) the finalisation runs at once.
#include "platform/shared_library.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "common/utf.h"
#include "platform/windows/library_detach.h"

namespace Zerapet::Platform {
namespace {

std::atomic<LibraryDetach> detach_state{LibraryDetach::kNone};

std::wstring FinalizationEventName(HMODULE module) {
  return L"VlmAssistant.ModuleFinalization." + std::to_wstring(GetCurrentProcessId()) + L"." +
         std::to_wstring(reinterpret_cast<std::uintptr_t>(module));
}

// Waits until a finalisation of `module` handed over by an unloaded DLL of
// this process has run. (While it is pending the module stays loaded, so a
// new load gets the same module handle.)
void WaitForHandedOverFinalization(HMODULE module) {
  HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, FinalizationEventName(module).c_str());
  if (event == nullptr) return;
  WaitForSingleObject(event, INFINITE);
  CloseHandle(event);
}

// A function of another signature called through the one Windows asks for:
// the same registers carry the first argument on x64 and the answer is not
// used. Only system and module functions are passed this way.
template <typename Target>
Target CalledAs(ExportAddress function) {
  return reinterpret_cast<Target>(function);
}
template <typename Target, typename Function>
Target CalledAs(Function* function) {
  return reinterpret_cast<Target>(reinterpret_cast<ExportAddress>(function));
}

// Step 1 to 3 of the comment above. False when nothing could be handed
// over; the module then stays loaded and initialised.
bool HandOver(HMODULE module, FinalizeFunction finalize) {
  if (finalize == nullptr) {
    HANDLE thread = CreateThread(nullptr, 0, CalledAs<LPTHREAD_START_ROUTINE>(&FreeLibrary), module,
                                 0, nullptr);
    if (thread == nullptr) return false;
    CloseHandle(thread);
    return true;
  }
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, FinalizationEventName(module).c_str());
  if (done == nullptr) return false;
  // An earlier hand-over has finished: the Load that preceded this unload
  // waited for it.
  ResetEvent(done);
  HANDLE thread = CreateThread(
      nullptr, 0, CalledAs<LPTHREAD_START_ROUTINE>(reinterpret_cast<ExportAddress>(finalize)),
      nullptr, CREATE_SUSPENDED, nullptr);
  if (thread == nullptr) {
    SetEvent(done);
    return false;
  }
  HANDLE free_wait = nullptr;
  HANDLE done_wait = nullptr;
  const bool waits_registered =
      RegisterWaitForSingleObject(&free_wait, thread, CalledAs<WAITORTIMERCALLBACK>(&FreeLibrary),
                                  module, INFINITE, WT_EXECUTEONLYONCE) &&
      RegisterWaitForSingleObject(&done_wait, thread, CalledAs<WAITORTIMERCALLBACK>(&SetEvent),
                                  done, INFINITE, WT_EXECUTEONLYONCE);
  // Started even when a wait is missing: the module is finalised, and stays
  // loaded when FreeLibrary could not be arranged.
  ResumeThread(thread);
  if (!waits_registered) SetEvent(done);
  return true;
}

}  // namespace

void NoteLibraryDetach(LibraryDetach detach) { detach_state = detach; }
LibraryDetach CurrentLibraryDetach() { return detach_state; }

std::optional<SharedLibrary> SharedLibrary::Open(std::u16string_view name, int extra_flags) {
  if (name.empty() || name.find(u'\0') != std::u16string_view::npos) return std::nullopt;
  if (extra_flags != 0) {
    HMODULE loaded = nullptr;
    const std::u16string wide(name);
    if (!GetModuleHandleExW(0, reinterpret_cast<const wchar_t*>(wide.c_str()), &loaded)) {
      return std::nullopt;
    }
    return SharedLibrary(loaded);
  }
  // A file that is not a DLL, or one missing a DLL it needs, only fails the
  // load: no error box.
  DWORD previous_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
  HMODULE module = nullptr;
  const bool ascii = std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; });
  if (ascii) {
    // Narrow names go to LoadLibraryA, as the libraries name their modules.
    const std::string narrow(name.begin(), name.end());
    module = LoadLibraryA(narrow.c_str());
  } else {
    const std::u16string wide(name);
    module = LoadLibraryW(reinterpret_cast<const wchar_t*>(wide.c_str()));
  }
  SetThreadErrorMode(previous_mode, nullptr);
  if (module == nullptr) return std::nullopt;
  WaitForHandedOverFinalization(module);
  return SharedLibrary(module);
}

std::optional<SharedLibrary> SharedLibrary::Load(std::u16string_view name) { return Open(name, 0); }

std::optional<SharedLibrary> SharedLibrary::FindLoaded(std::u16string_view name) {
  return Open(name, 1);
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

SharedLibrary::~SharedLibrary() {
  if (handle_ == nullptr) return;
  // Inside a detach the reference is left alone (see the comment above):
  // only what FinalizeAndRelease hands over is freed.
  if (CurrentLibraryDetach() != LibraryDetach::kNone) return;
  FreeLibrary(static_cast<HMODULE>(handle_));
}

void SharedLibrary::FinalizeAndRelease(FinalizeFunction finalize) {
  auto* module = static_cast<HMODULE>(std::exchange(handle_, nullptr));
  switch (CurrentLibraryDetach()) {
    case LibraryDetach::kNone:
      if (finalize != nullptr) finalize(nullptr);
      if (module != nullptr) FreeLibrary(module);
      return;
    case LibraryDetach::kFreeLibrary:
      if (module != nullptr) HandOver(module, finalize);
      return;
    case LibraryDetach::kProcessEnd:
      return;
  }
}

ExportAddress SharedLibrary::Find(std::string_view export_name) const {
  if (handle_ == nullptr) return nullptr;
  const std::string symbol(export_name);
  return reinterpret_cast<ExportAddress>(
      GetProcAddress(static_cast<HMODULE>(handle_), symbol.c_str()));
}

}  // namespace Zerapet::Platform
