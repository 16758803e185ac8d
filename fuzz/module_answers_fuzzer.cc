// The walk over a PKCS #11 module whose every answer (return codes, counts,
// lengths, handles, bytes) comes from the input: a module that lies about
// counts and lengths must not make the walk read or write past what it
// allocated, nor loop for ever.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qzforvlmrbk/token_reader.h"

namespace {

FuzzedDataProvider* input = nullptr;

CK_RV AnyResult() {
  // Mostly success, so the walk gets deep.
  static constexpr CK_RV kResults[] = {
      CKR_OK, CKR_OK, CKR_OK, CKR_GENERAL_ERROR, CKR_BUFFER_TOO_SMALL, CKR_ATTRIBUTE_TYPE_INVALID};
  return input->PickValueInArray(kResults);
}

// Small numbers mostly, sometimes anything.
CK_ULONG AnyCount() {
  if (input->ConsumeBool()) return input->ConsumeIntegral<CK_ULONG>();
  return input->ConsumeIntegralInRange<CK_ULONG>(0, 4);
}

CK_RV GetSlotList(CK_BBOOL, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
  if (list != nullptr) {
    const CK_ULONG written = input->ConsumeIntegralInRange<CK_ULONG>(0, *count);
    for (CK_ULONG i = 0; i < written; ++i) list[i] = input->ConsumeIntegral<CK_SLOT_ID>();
  }
  *count = AnyCount();
  return AnyResult();
}

template <typename Info>
CK_RV FillInfo(Info* info) {
  const auto bytes = input->ConsumeBytes<unsigned char>(sizeof(Info));
  std::memcpy(info, bytes.data(), bytes.size());
  return AnyResult();
}
CK_RV GetSlotInfo(CK_SLOT_ID, CK_SLOT_INFO_PTR info) { return FillInfo(info); }
CK_RV GetTokenInfo(CK_SLOT_ID, CK_TOKEN_INFO_PTR info) { return FillInfo(info); }

CK_RV OpenSession(CK_SLOT_ID, CK_FLAGS, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR session) {
  *session = input->ConsumeIntegralInRange<CK_SESSION_HANDLE>(0, 3);
  return AnyResult();
}
CK_RV CloseSession(CK_SESSION_HANDLE) { return CKR_OK; }
CK_RV FindObjectsInit(CK_SESSION_HANDLE, CK_ATTRIBUTE_PTR, CK_ULONG) { return AnyResult(); }
CK_RV FindObjectsFinal(CK_SESSION_HANDLE) { return CKR_OK; }

CK_RV FindObjects(CK_SESSION_HANDLE, CK_OBJECT_HANDLE_PTR objects, CK_ULONG max,
                  CK_ULONG_PTR found) {
  if (max > 0) objects[0] = input->ConsumeIntegral<CK_OBJECT_HANDLE>();
  *found = AnyCount();
  return AnyResult();
}

CK_RV GetAttributeValue(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE_PTR attributes,
                        CK_ULONG count) {
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_ATTRIBUTE& attribute = attributes[i];
    if (attribute.pValue != nullptr) {
      // Writes within the room given, then claims any length.
      const auto bytes = input->ConsumeBytes<unsigned char>(attribute.ulValueLen);
      std::memcpy(attribute.pValue, bytes.data(), bytes.size());
    }
    attribute.ulValueLen = input->ConsumeBool() ? input->ConsumeIntegralInRange<CK_ULONG>(0, 600)
                                                : input->ConsumeIntegral<CK_ULONG>();
  }
  return AnyResult();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  input = &provider;
  CK_FUNCTION_LIST module{};
  module.C_GetSlotList = &GetSlotList;
  module.C_GetSlotInfo = &GetSlotInfo;
  module.C_GetTokenInfo = &GetTokenInfo;
  module.C_OpenSession = &OpenSession;
  module.C_CloseSession = &CloseSession;
  module.C_FindObjectsInit = &FindObjectsInit;
  module.C_FindObjects = &FindObjects;
  module.C_FindObjectsFinal = &FindObjectsFinal;
  module.C_GetAttributeValue = input->ConsumeBool() ? &GetAttributeValue : nullptr;
  const auto kind = provider.ConsumeBool() ? Zerapet::TokenState::ModuleKind::kVendor
                                           : Zerapet::TokenState::ModuleKind::kGeneric;
  const auto tokens = Zerapet::TokenState::ReadTokens(module, kind);
  if (tokens.size() > Zerapet::TokenState::kMaxSlots) std::abort();
  for (const auto& token : tokens) {
    if (token.certificates.size() > Zerapet::TokenState::kMaxCertificatesPerToken) std::abort();
  }
  input = nullptr;
  return 0;
}
