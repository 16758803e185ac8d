// vlmctl key qz: the first-generation key's token state and the end date of
// its certificate, asked of the token state library ("QZFORVLMRBK.dll")
// exactly as the assistant asks: the library is loaded, both exports are
// called once and the library is freed again.
#include <optional>
#include <ostream>
#include <string>

#include "platform/shared_library.h"
#include "qzforvlmrbk/exports.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl {
namespace {

constexpr char16_t kLibraryName[] = u"QZFORVLMRBK.dll";
constexpr int kFailure = 1;
constexpr int kUsageError = 2;

const char* DescribeState(int state) {
  switch (state) {
    case TokenState::kModuleUnusable:
      return "the PKCS #11 module is missing or does not work";
    case TokenState::kNoToken:
      return "no token";
    case TokenState::kOneToken:
      return "one token";
    case TokenState::kSeveralTokens:
      return "two or more tokens";
    default:
      return "unknown";
  }
}

}  // namespace

// Prints
//   state: 3 (one token)
//   end date: 2026-01-01 00:00
// with "(none)" for an empty date.
int RunKeyQzCommand(Context& context, Arguments args) {
  if (!args.empty()) {
    context.err() << "usage: vlmctl key qz\n";
    return kUsageError;
  }
  std::optional<Platform::SharedLibrary> library = Platform::SharedLibrary::Load(kLibraryName);
  if (!library) {
    context.err() << "vlmctl key qz: cannot load QZFORVLMRBK.dll\n";
    return kFailure;
  }
  const auto get_state = reinterpret_cast<TokenState::GetUsbkeyStateFunction>(
      library->Find(TokenState::kGetUsbkeyStateExport));
  const auto get_end_date = reinterpret_cast<TokenState::GetCertEndDateFunction>(
      library->Find(TokenState::kGetCertEndDateExport));
  if (get_state == nullptr || get_end_date == nullptr) {
    context.err() << "vlmctl key qz: QZFORVLMRBK.dll lacks its exports\n";
    return kFailure;
  }
  const int state = get_state();
  // The library's text lives until its next call: copied at once.
  const char* end_date = get_end_date();
  const std::string date = end_date != nullptr ? end_date : "";
  context.out() << "state: " << state << " (" << DescribeState(state) << ")\n"
                << "end date: " << (date.empty() ? "(none)" : date) << "\n";
  return 0;
}

}  // namespace Zerapet::Vlmctl
