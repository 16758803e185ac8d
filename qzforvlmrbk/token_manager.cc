#include "qzforvlmrbk/token_manager.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "common/utf.h"
#include "platform/host_environment.h"

namespace Zerapet::TokenState {
namespace {

// Unloads the manager's modules when it is destroyed.
class UnloadAtExit {
 public:
  explicit UnloadAtExit(TokenManager& manager) : manager_(manager) {}
  UnloadAtExit(const UnloadAtExit&) = delete;
  UnloadAtExit& operator=(const UnloadAtExit&) = delete;
  ~UnloadAtExit() { manager_.Unload(); }

 private:
  TokenManager& manager_;
};

}  // namespace

TokenManager& TokenManager::Get() {
  static TokenManager manager;
  return manager;
}

TokenManager::~TokenManager() { Unload(); }

void TokenManager::ArrangeUnload() {
  // Statics go in the reverse order of their making, whether the library is
  // unloaded or the process ends. One made after a module's own statics (and
  // those of the libraries it loaded) is destroyed before them, so the module
  // is finalised while it still works.
  static const UnloadAtExit unload(*this);
}

bool TokenManager::EnsureLoaded() {
  const std::lock_guard lock(loading_);
  if (loaded_) return true;
  RecordModule(kVendorModuleName, ModuleKind::kVendor, kVendorModuleNumber);
  if (const auto configured = Platform::HostEnvironmentVariable(kModuleVariable);
      configured && !configured->empty()) {
    RecordModule(Utf8ToUtf16(*configured), ModuleKind::kGeneric, kConfiguredModuleNumber);
  }
  for (const RecordedModule& module : recorded_) TryToUse(module);
  loaded_ = !usable_.empty();
  return loaded_;
}

void TokenManager::RecordModule(std::u16string_view name, ModuleKind kind, int number) {
  auto library = Platform::SharedLibrary::Load(name);
  if (!library) return;
  // Without C_GetFunctionList the module can never be used: it is not kept.
  const Platform::ExportAddress get_function_list = library->Find("C_GetFunctionList");
  if (get_function_list == nullptr) return;
  // Loading a module again gives another reference to the same one.
  const bool known = std::any_of(recorded_.begin(), recorded_.end(), [&](const auto& module) {
    return module.get_function_list == get_function_list;
  });
  if (known) return;
  recorded_.push_back({std::move(*library), get_function_list, kind, number});
}

void TokenManager::TryToUse(const RecordedModule& module) {
  // ExportAddress is void(*)(), which converts to any function type and back.
  const auto get_function_list = reinterpret_cast<CK_C_GetFunctionList>(module.get_function_list);
  CK_FUNCTION_LIST* functions = nullptr;
  if (get_function_list(&functions) != CKR_OK || functions == nullptr) return;
  void* aux_functions = nullptr;
  if (module.kind == ModuleKind::kVendor) {
    const auto get_aux =
        reinterpret_cast<GetAuxFunctionListFunction>(module.library.Find("E_GetAuxFunctionList"));
    if (get_aux == nullptr || get_aux(&aux_functions) != 0 || aux_functions == nullptr) return;
  }
  if (functions->C_Initialize == nullptr) return;
  const CK_RV initialized = functions->C_Initialize(nullptr);
  if (initialized != CKR_OK && initialized != CKR_CRYPTOKI_ALREADY_INITIALIZED) return;
  // After C_Initialize: by then the module has loaded and set up what it uses.
  ArrangeUnload();
  usable_.push_back({module.get_function_list, functions, aux_functions, module.kind, module.number,
                     initialized == CKR_OK});
}

const std::vector<TokenInfo>& TokenManager::Refresh() {
  tokens_.clear();
  for (const UsableModule& module : usable_) {
    auto tokens = ReadTokens(*module.functions, module.kind);
    std::move(tokens.begin(), tokens.end(), std::back_inserter(tokens_));
  }
  return tokens_;
}

void TokenManager::Unload() {
  const std::lock_guard lock(loading_);
  for (RecordedModule& module : recorded_) {
    // A module someone else in the process initialised stays initialised.
    Platform::FinalizeFunction finalize = nullptr;
    for (const UsableModule& usable : usable_) {
      if (usable.get_function_list == module.get_function_list && usable.initialized_here) {
        finalize = usable.functions->C_Finalize;
      }
    }
    module.library.FinalizeAndRelease(finalize);
  }
  usable_.clear();
  tokens_.clear();
  recorded_.clear();
  loaded_ = false;
}

}  // namespace Zerapet::TokenState
