// The walk over one PKCS #11 module: the tokens present in its slots and the
// certificates each shows without login.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qzforvlmrbk/pkcs11.h"

namespace Zerapet::TokenState {

// A module the library was built for answers the vendor attribute beside
// CKA_VALUE; any other module is asked for CKA_VALUE alone.
enum class ModuleKind { kVendor, kGeneric };

// One certificate object of a token.
struct TokenCertificate {
  std::vector<unsigned char> value;  // CKA_VALUE, DER
  std::string end_time;              // NotAfter in local time, "%d-%02d-%02d %02d:%02d"
};

// One token found in a slot, with its certificates in the order the module
// returned the objects.
struct TokenInfo {
  CK_SLOT_ID slot = 0;
  std::vector<TokenCertificate> certificates;
};

// Bounds on what a module may make the library hold; a module answering more
// is treated as failing that query.
inline constexpr CK_ULONG kMaxSlots = 1024;
inline constexpr std::size_t kMaxCertificatesPerToken = 256;
inline constexpr CK_ULONG kMaxAttributeBytes = 1UL << 20;

// Every token present in the module's slots, in slot order. A slot whose
// token or slot information cannot be read is left out; a failing
// certificate query shortens that token's certificate list. Never calls
// through a null entry of the function list.
std::vector<TokenInfo> ReadTokens(const CK_FUNCTION_LIST& module, ModuleKind kind);

}  // namespace Zerapet::TokenState
