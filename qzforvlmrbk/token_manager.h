// The process-wide state of the token state library: the PKCS #11 modules it
// loaded and the tokens found by the last refresh.
#pragma once

#include <mutex>
#include <string_view>
#include <vector>

#include "platform/shared_library.h"
#include "qzforvlmrbk/pkcs11.h"
#include "qzforvlmrbk/token_reader.h"

namespace Zerapet::TokenState {

// The key vendor's module, loaded by its Windows name.
inline constexpr char16_t kVendorModuleName[] = u"VLMRBKP11V211.DLL";
inline constexpr int kVendorModuleNumber = 3;
// A further PKCS #11 module (a path or a library name) that a user may name,
// for instance OpenSC's; it needs no auxiliary function list.
inline constexpr char kModuleVariable[] = "VLM_PKCS11_MODULE";
inline constexpr int kConfiguredModuleNumber = 4;

class TokenManager {
 public:
  // The one manager, created on first use and destroyed when the library is
  // unloaded.
  static TokenManager& Get();

  TokenManager(const TokenManager&) = delete;
  TokenManager& operator=(const TokenManager&) = delete;
  ~TokenManager();

  // Loads the modules unless that succeeded before; true when at least one
  // module is usable. A failed load is tried again on the next call.
  bool EnsureLoaded();

  // Discards the previous tokens and reads them again from every usable
  // module. Not guarded: the exports must not run concurrently.
  const std::vector<TokenInfo>& Refresh();

  // Finalises the modules this library initialised, frees every module and
  // forgets the tokens. On Windows, while the library itself is being
  // unloaded, both are handed to a thread of their own, away from the loader
  // lock (Platform::SharedLibrary::FinalizeAndRelease).
  void Unload();

 private:
  struct RecordedModule {
    Platform::SharedLibrary library;
    Platform::ExportAddress get_function_list;  // identifies the module
    ModuleKind kind;
    int number;
  };
  struct UsableModule {
    Platform::ExportAddress get_function_list;  // the recorded module it is
    CK_FUNCTION_LIST* functions;
    void* aux_functions;  // the vendor's list; null for other modules
    ModuleKind kind;
    int number;
    bool initialized_here;  // false when the module was initialised already
  };

  TokenManager() = default;
  void RecordModule(std::u16string_view name, ModuleKind kind, int number);
  void TryToUse(const RecordedModule& module);
  void ArrangeUnload();

  std::mutex loading_;
  std::vector<RecordedModule> recorded_;
  std::vector<UsableModule> usable_;
  bool loaded_ = false;
  std::vector<TokenInfo> tokens_;
};

}  // namespace Zerapet::TokenState
