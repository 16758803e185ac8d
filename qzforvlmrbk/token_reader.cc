/*
 * Walks one PKCS #11 module from slots to tokens to certificate objects and copies what it finds
 * into plain values that outlive the session. ReadTokens takes the slot list and, for each slot
 * whose token answers, lets ReadCertificates open a session and fetch object handles one by one;
 * ReadObjectValues turns each handle into bytes. Failures surface as shorter or empty results, not
 * as error codes. The module must already be initialised.
 */
#include "qzforvlmrbk/token_reader.h"

#include <array>
#include <optional>
#include <span>
#include <utility>

#include "qzforvlmrbk/certificate_end_time.h"

namespace Zerapet::TokenState {
namespace {

// The present slots: the count first, then the list.
std::vector<CK_SLOT_ID> ReadSlotList(const CK_FUNCTION_LIST& module) {
  if (module.C_GetSlotList == nullptr) return {};
  CK_ULONG count = 0;
  if (module.C_GetSlotList(CK_TRUE, nullptr, &count) != CKR_OK) return {};
  // Checked before the allocation, so the module's number cannot size the vector freely: 1024
  // slots pass, 1025 give an empty list.
  if (count == 0 || count > kMaxSlots) return {};
  std::vector<CK_SLOT_ID> slots(count);
  // Goes in as the room available and comes back as the number written. If 3 slots were counted
  // and one token was pulled since, it returns 2 and the list is cut to 2.
  CK_ULONG filled = count;
  if (module.C_GetSlotList(CK_TRUE, slots.data(), &filled) != CKR_OK) return {};
  // A module may have fewer slots by now; one claiming more than the room it
  // was given has not answered properly.
  if (filled > count) return {};
  slots.resize(filled);
  return slots;
}

// Closes the session (after ending the search, when one was started).
class SessionGuard {
 public:
  SessionGuard(const CK_FUNCTION_LIST& module, CK_SESSION_HANDLE session)
      : module_(module), session_(session) {}
  // A copy would close the same session twice.
  SessionGuard(const SessionGuard&) = delete;
  SessionGuard& operator=(const SessionGuard&) = delete;
  ~SessionGuard() {
    // The search has to end while its session is still open. Without a started search only the
    // close is due.
    if (searching_ && module_.C_FindObjectsFinal != nullptr) module_.C_FindObjectsFinal(session_);
    if (module_.C_CloseSession != nullptr) module_.C_CloseSession(session_);
  }
  void SearchStarted() { searching_ = true; }

 private:
  const CK_FUNCTION_LIST& module_;
  CK_SESSION_HANDLE session_;
  bool searching_ = false;
};

struct ObjectValues {
  std::vector<unsigned char> value;
  std::vector<unsigned char> vendor;
};

// CKA_VALUE (and the vendor attribute from a vendor module): the lengths
// first, then the values. Nothing when either call fails or a length is
// unavailable, too large, or grew between the calls.
std::optional<ObjectValues> ReadObjectValues(const CK_FUNCTION_LIST& module,
                                             CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                             ModuleKind kind) {
  if (module.C_GetAttributeValue == nullptr) return std::nullopt;
  std::array<CK_ATTRIBUTE, 2> attributes{
      {{CKA_VALUE, nullptr, 0}, {kVendorCertificateAttribute, nullptr, 0}}};
  // CKA_VALUE stands first in the array, so a count of 1 leaves the vendor attribute out of both
  // calls.
  const CK_ULONG count = kind == ModuleKind::kVendor ? 2 : 1;
  if (module.C_GetAttributeValue(session, object, attributes.data(), count) != CKR_OK) {
    return std::nullopt;
  }
  ObjectValues values;
  std::array<std::vector<unsigned char>*, 2> buffers{&values.value, &values.vendor};
  for (CK_ULONG i = 0; i < count; ++i) {
    const CK_ULONG length = attributes[i].ulValueLen;
    if (length == CK_UNAVAILABLE_INFORMATION || length > kMaxAttributeBytes) return std::nullopt;
    buffers[i]->resize(length);
    // The length left in ulValueLen now tells the module how much room it has. An empty buffer
    // passes null, which asks for the length again; should that now be 5, the check after the
    // second call rejects it.
    attributes[i].pValue = buffers[i]->empty() ? nullptr : buffers[i]->data();
  }
  if (module.C_GetAttributeValue(session, object, attributes.data(), count) != CKR_OK) {
    return std::nullopt;
  }
  for (CK_ULONG i = 0; i < count; ++i) {
    if (attributes[i].ulValueLen > buffers[i]->size()) return std::nullopt;
    // A value that shrank from 1200 to 1100 bytes loses its 100 unused trailing bytes.
    buffers[i]->resize(attributes[i].ulValueLen);
  }
  return values;
}

// The token's certificate objects visible without login, as far as the
// module answers.
std::vector<TokenCertificate> ReadCertificates(const CK_FUNCTION_LIST& module, CK_SLOT_ID slot,
                                               ModuleKind kind) {
  std::vector<TokenCertificate> certificates;
  if (module.C_OpenSession == nullptr) return certificates;
  CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
  if (module.C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) !=
          CKR_OK ||
      session == CK_INVALID_HANDLE) {
    return certificates;
  }
  // From here every return closes the session.
  SessionGuard guard(module, session);

  CK_OBJECT_CLASS certificate_class = CKO_CERTIFICATE;
  CK_BBOOL on_token = CK_TRUE;
  std::array<CK_ATTRIBUTE, 2> search{{{CKA_CLASS, &certificate_class, sizeof certificate_class},
                                      {CKA_TOKEN, &on_token, sizeof on_token}}};
  if (module.C_FindObjectsInit == nullptr ||
      module.C_FindObjectsInit(session, search.data(), search.size()) != CKR_OK) {
    return certificates;
  }
  guard.SearchStarted();
  if (module.C_FindObjects == nullptr) return certificates;

  // Counts objects looked at, not certificates kept, so unreadable ones use up the bound too.
  for (std::size_t seen = 0; seen < kMaxCertificatesPerToken; ++seen) {
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    CK_ULONG found = 0;
    if (module.C_FindObjects(session, &object, 1, &found) != CKR_OK || found != 1) break;
    auto values = ReadObjectValues(module, session, object, kind);
    // A failed read ends the list, whereas an unreadable certificate is merely skipped. With three
    // objects, a bad second one leaves the first and third; a failed read of the second leaves
    // only the first.
    if (!values) break;
    auto end_time = CertificateEndText(values->value);
    if (!end_time) continue;  // not a certificate the library can read
    certificates.push_back({std::move(values->value), std::move(*end_time)});
  }
  return certificates;
}

}  // namespace

std::vector<TokenInfo> ReadTokens(const CK_FUNCTION_LIST& module, ModuleKind kind) {
  std::vector<TokenInfo> tokens;
  for (const CK_SLOT_ID slot : ReadSlotList(module)) {
    CK_TOKEN_INFO token_info{};
    if (module.C_GetTokenInfo == nullptr || module.C_GetTokenInfo(slot, &token_info) != CKR_OK) {
      continue;
    }
    // An empty certificate list does not drop the token: it still counts as present.
    TokenInfo token{slot, ReadCertificates(module, slot, kind)};
    CK_SLOT_INFO slot_info{};
    if (module.C_GetSlotInfo == nullptr || module.C_GetSlotInfo(slot, &slot_info) != CKR_OK) {
      continue;
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

}  // namespace Zerapet::TokenState
