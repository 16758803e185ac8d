// The PKCS #11 declarations the token state library uses (cryptoki.h, our
// own from the standard's definitions) and the key vendor's additions to them.
#pragma once

#include "qzforvlmrbk/cryptoki.h"

namespace Zerapet::TokenState {

// The vendor's own certificate attribute; its value is fetched beside
// CKA_VALUE and not used further.
inline constexpr CK_ATTRIBUTE_TYPE kVendorCertificateAttribute = 0x80455053UL;

// The vendor module's second entry point: its auxiliary function list, of no
// interest beyond being present. Answers 0 on success.
using GetAuxFunctionListFunction = CK_RV (*)(void** aux_function_list);

}  // namespace Zerapet::TokenState
