// The two exports of QZFORVLMRBK ("QZFORVLMRBK.dll"), taken by name by the
// programs that load it. Both are C functions without parameters.
#pragma once

namespace Zerapet::TokenState {

// What GetUsbkeyState answers.
enum UsbkeyState : int {
  kModuleUnusable = 1,  // the PKCS #11 module is missing or does not work
  kNoToken = 2,
  kOneToken = 3,
  kSeveralTokens = 4,
};

inline constexpr const char* kGetUsbkeyStateExport = "GetUsbkeyState";
inline constexpr const char* kGetCertEndDateExport = "GetCertEndDate";

using GetUsbkeyStateFunction = int (*)();
// The end of the only token's first certificate as local "2026-01-01 00:00",
// or the empty text. The text belongs to the library: it stays valid until
// the next call or until the library is unloaded.
using GetCertEndDateFunction = const char* (*)();

}  // namespace Zerapet::TokenState
