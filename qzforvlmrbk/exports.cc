// The library's two exports: C functions, the only symbols it makes visible.
#include "qzforvlmrbk/exports.h"

#include <string>

#include "qzforvlmrbk/token_manager.h"

namespace {

using Zerapet::TokenState::TokenManager;

// The text GetCertEndDate answers with; owned by the library.
std::string& ResultText() {
  static std::string text;
  return text;
}

int CountTokens() {
  TokenManager& manager = TokenManager::Get();
  if (!manager.EnsureLoaded()) return Zerapet::TokenState::kModuleUnusable;
  const auto count = manager.Refresh().size();
  if (count == 0) return Zerapet::TokenState::kNoToken;
  if (count == 1) return Zerapet::TokenState::kOneToken;
  return Zerapet::TokenState::kSeveralTokens;
}

void FindEndDate(std::string& text) {
  TokenManager& manager = TokenManager::Get();
  if (!manager.EnsureLoaded()) return;
  const auto& tokens = manager.Refresh();
  if (tokens.size() != 1 || tokens.front().certificates.empty()) return;
  text = tokens.front().certificates.front().end_time;
}

}  // namespace

extern "C" {

// 1 the module is not usable, 2 no token, 3 one token, 4 two or more.
__attribute__((visibility("default"))) int GetUsbkeyState() {
  try {
    return CountTokens();
  } catch (...) {
    // Only memory can run out here; the module is then as good as unusable.
    return Zerapet::TokenState::kModuleUnusable;
  }
}

__attribute__((visibility("default"))) const char* GetCertEndDate() {
  std::string& text = ResultText();
  text.clear();
  try {
    FindEndDate(text);
  } catch (...) {
    text.clear();
  }
  return text.c_str();
}

}  // extern "C"
