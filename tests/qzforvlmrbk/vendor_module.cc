// A stand-in for the key vendor's PKCS #11 module, built as
// VLMRBKP11V211.so, over SoftHSM 2. It forwards to SoftHSM, shows only
// initialised tokens (SoftHSM always adds an empty one), answers the vendor
// attribute and has the vendor's auxiliary function list. Environment
// variables, read on every call, set the rest:
//   VLM_TEST_SOFTHSM_MODULE   SoftHSM's library (default: Debian's path)
//   VLM_TEST_P11_VENDOR_VALUE the vendor attribute's value; unset, the module
//                             does not know the attribute
//   VLM_TEST_P11_FAULT        one misbehaviour of a hostile module, by name
//   VLM_TEST_P11_CALL_LOG     a file that C_Initialize and C_Finalize append
//                             a line to
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf.h"
#include "platform/shared_library.h"
#include "qzforvlmrbk/pkcs11.h"

namespace {

using Zerapet::TokenState::kVendorCertificateAttribute;

constexpr char kDefaultSoftHsm[] = "/usr/lib/softhsm/libsofthsm2.so";

// Keeps SoftHSM loaded: `real` and the entries of `wrapped` that are not replaced point into it.
std::optional<Zerapet::Platform::SharedLibrary> soft_hsm;
CK_FUNCTION_LIST* real = nullptr;
CK_FUNCTION_LIST wrapped;
// The object C_FindObjects answered first ("find_endless").
std::optional<CK_OBJECT_HANDLE> first_found;
// The vendor's auxiliary function list: opaque to its callers.
struct AuxFunctionList {
  CK_VERSION version;
  CK_RV (*E_Reserved)();
};
// A real function and not a null entry, so a caller that follows the pointer gets an error code.
CK_RV AuxReserved() { return CKR_FUNCTION_NOT_SUPPORTED; }
AuxFunctionList aux_list{{2, 11}, &AuxReserved};

// Compares the whole name, so one fault is active at a time and an unset variable means none.
// Reading the environment here lets a test change the fault while the module stays loaded.
bool Fault(std::string_view name) {
  const char* fault = std::getenv("VLM_TEST_P11_FAULT");
  return fault != nullptr && name == fault;
}

void LogCall(const char* call) {
  if (const char* log = std::getenv("VLM_TEST_P11_CALL_LOG")) {
    // The temporary stream closes at the end of the statement, so the line is in the file before
    // the call goes on, and append mode keeps the lines in call order.
    std::ofstream(log, std::ios::app) << call << "\n";
  }
}

CK_RV Initialize(CK_VOID_PTR args) {
  // Logged before the fault is checked, so a failed attempt leaves a line too.
  LogCall("C_Initialize");
  if (Fault("initialize_fails")) return CKR_DEVICE_ERROR;
  return real->C_Initialize(args);
}

CK_RV Finalize(CK_VOID_PTR reserved) {
  LogCall("C_Finalize");
  return real->C_Finalize(reserved);
}

// SoftHSM's present slots that hold an initialised token.
CK_RV InitialisedSlots(std::vector<CK_SLOT_ID>& slots) {
  CK_ULONG count = 0;
  // The first call, with a null list, only asks for the count; the second fills the buffer and may
  // report fewer slots, hence the resize.
  CK_RV rv = real->C_GetSlotList(CK_TRUE, nullptr, &count);
  if (rv != CKR_OK) return rv;
  std::vector<CK_SLOT_ID> all(count);
  rv = real->C_GetSlotList(CK_TRUE, all.data(), &count);
  if (rv != CKR_OK) return rv;
  all.resize(count);
  slots.clear();
  for (const CK_SLOT_ID slot : all) {
    CK_TOKEN_INFO info{};
    // Asks SoftHSM directly and not through GetTokenInfo below, so under "token_info_fails" the
    // slot is still listed and the error comes when the caller asks about the token.
    if (real->C_GetTokenInfo(slot, &info) == CKR_OK && (info.flags & CKF_TOKEN_INITIALIZED) != 0) {
      slots.push_back(slot);
    }
  }
  return CKR_OK;
}

CK_RV GetSlotList(CK_BBOOL token_present, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
  if (Fault("slot_list_fails")) return CKR_GENERAL_ERROR;
  // Only the count query lies; a call that passes a list gets the real slots.
  if (Fault("slot_count_huge") && list == nullptr) {
    *count = 1UL << 60;
    return CKR_OK;
  }
  (void)token_present;
  // `token_present` makes no difference: each slot listed holds an initialised token, whichever
  // value the caller passes.
  std::vector<CK_SLOT_ID> slots;
  const CK_RV rv = InitialisedSlots(slots);
  if (rv != CKR_OK) return rv;
  if (list == nullptr) {
    *count = slots.size();
    return CKR_OK;
  }
  // Reports the room needed along with the error, so the caller can try again with a larger list.
  if (*count < slots.size()) {
    *count = slots.size();
    return CKR_BUFFER_TOO_SMALL;
  }
  // The check above guarantees the room, so nothing is written past the caller's list. With one
  // slot and room for one, "slot_list_overstates" then claims 101.
  std::copy(slots.begin(), slots.end(), list);
  // Claims more slots than the room it was given, without writing them.
  *count = Fault("slot_list_overstates") ? *count + 100 : slots.size();
  return CKR_OK;
}

// PKCS #11 texts have a fixed width, are padded with blanks and carry no null byte. Filling the
// whole field leaves no padding either, so a reader that looks for an end runs into the next
// field.
void FillUnterminated(unsigned char* field, std::size_t size) { std::memset(field, 'X', size); }

CK_RV GetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info) {
  if (Fault("slot_info_fails")) return CKR_SLOT_ID_INVALID;
  const CK_RV rv = real->C_GetSlotInfo(slot, info);
  // The fields are overwritten only after SoftHSM has filled the structure, so flags and versions
  // stay real.
  if (rv == CKR_OK && Fault("texts_unterminated")) {
    FillUnterminated(info->slotDescription, sizeof info->slotDescription);
    FillUnterminated(info->manufacturerID, sizeof info->manufacturerID);
  }
  return rv;
}

CK_RV GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info) {
  if (Fault("token_info_fails")) return CKR_TOKEN_NOT_RECOGNIZED;
  const CK_RV rv = real->C_GetTokenInfo(slot, info);
  if (rv == CKR_OK && Fault("texts_unterminated")) {
    FillUnterminated(info->label, sizeof info->label);
    FillUnterminated(info->manufacturerID, sizeof info->manufacturerID);
    FillUnterminated(info->model, sizeof info->model);
    FillUnterminated(info->serialNumber, sizeof info->serialNumber);
  }
  return rv;
}

CK_RV OpenSession(CK_SLOT_ID slot, CK_FLAGS flags, CK_VOID_PTR application, CK_NOTIFY notify,
                  CK_SESSION_HANDLE_PTR session) {
  if (Fault("open_session_fails")) return CKR_TOKEN_NOT_PRESENT;
  // Claims success without opening a session in SoftHSM, so the caller has to check the handle as
  // well as the return code.
  if (Fault("null_session")) {
    *session = CK_INVALID_HANDLE;
    return CKR_OK;
  }
  return real->C_OpenSession(slot, flags, application, notify, session);
}

CK_RV FindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR search, CK_ULONG count) {
  if (Fault("find_init_fails")) return CKR_OPERATION_ACTIVE;
  // Each new search forgets the old handle, so "find_endless" repeats an object of the current
  // search.
  first_found.reset();
  return real->C_FindObjectsInit(session, search, count);
}

CK_RV FindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG max,
                  CK_ULONG_PTR found) {
  // Once an object has been found, every further call returns it again and the search never
  // reports its end. A search that finds nothing still ends normally, since there is no handle to
  // repeat.
  if (Fault("find_endless") && first_found) {
    objects[0] = *first_found;
    *found = 1;
    return CKR_OK;
  }
  const CK_RV rv = real->C_FindObjects(session, objects, max, found);
  if (rv == CKR_OK && *found > 0 && !first_found) first_found = objects[0];
  return rv;
}

// The vendor attribute of the template, answered here; every other one by
// SoftHSM.
CK_RV GetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                        CK_ATTRIBUTE_PTR attributes, CK_ULONG count) {
  // The copies share the caller's pValue buffers, so SoftHSM writes values straight to the caller
  // and only the lengths have to be carried back. `positions` holds each copy's index in the
  // template: with the vendor attribute first and CKA_VALUE second, `forwarded` has one entry and
  // `positions` is {1}.
  std::vector<CK_ATTRIBUTE> forwarded;
  std::vector<CK_ULONG> positions;
  for (CK_ULONG i = 0; i < count; ++i) {
    if (attributes[i].type != kVendorCertificateAttribute) {
      forwarded.push_back(attributes[i]);
      positions.push_back(i);
    }
  }
  CK_RV rv = CKR_OK;
  if (!forwarded.empty()) {
    rv = real->C_GetAttributeValue(session, object, forwarded.data(), forwarded.size());
  }
  // Runs even when SoftHSM returned an error, because the lengths tell the caller which attributes
  // failed.
  for (std::size_t i = 0; i < forwarded.size(); ++i) {
    CK_ATTRIBUTE& answer = forwarded[i];
    if (answer.type == CKA_VALUE) {
      // A null pValue asks for the length alone. The faults are split by this, so that a module
      // can be honest about the length and then lie about the value, or the reverse.
      const bool asking_length = answer.pValue == nullptr;
      if (asking_length && Fault("value_length_unavailable")) {
        answer.ulValueLen = CK_UNAVAILABLE_INFORMATION;
      } else if (asking_length && Fault("value_length_huge")) {
        answer.ulValueLen = 1UL << 40;
      } else if (!asking_length && Fault("value_grows")) {
        // SoftHSM has already written the value, so the buffer holds 16 bytes fewer than the
        // length now claims.
        answer.ulValueLen += 16;
      } else if (!asking_length && Fault("value_garbage") &&
                 answer.ulValueLen != CK_UNAVAILABLE_INFORMATION) {
        std::memset(answer.pValue, 0xA5, answer.ulValueLen);
      }
    }
    attributes[positions[i]].ulValueLen = answer.ulValueLen;
  }
  const char* vendor_value = std::getenv("VLM_TEST_P11_VENDOR_VALUE");
  // An error does not end the loop, so the remaining attributes are still answered, and the first
  // error, SoftHSM's included, is the one returned.
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_ATTRIBUTE& attribute = attributes[i];
    if (attribute.type != kVendorCertificateAttribute) continue;
    if (vendor_value == nullptr) {
      attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
      if (rv == CKR_OK) rv = CKR_ATTRIBUTE_TYPE_INVALID;
      continue;
    }
    // The terminating null is neither counted nor copied. For "vendor" the length query answers 6,
    // room for 5 gives CKR_BUFFER_TOO_SMALL, and room for 6 or more receives the bytes and the
    // length 6.
    const std::size_t length = std::strlen(vendor_value);
    if (attribute.pValue == nullptr) {
      attribute.ulValueLen = length;
    } else if (attribute.ulValueLen < length) {
      attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
      if (rv == CKR_OK) rv = CKR_BUFFER_TOO_SMALL;
    } else {
      std::memcpy(attribute.pValue, vendor_value, length);
      attribute.ulValueLen = length;
    }
  }
  return rv;
}

bool LoadSoftHsm() {
  // SoftHSM is loaded once; a later change of its path has no effect while this module stays
  // loaded. As long as `real` is null, each call tries again.
  if (real != nullptr) return true;
  const char* path = std::getenv("VLM_TEST_SOFTHSM_MODULE");
  const std::string file = path != nullptr ? path : kDefaultSoftHsm;
  soft_hsm = Zerapet::Platform::SharedLibrary::Load(Zerapet::Utf8ToUtf16(file));
  if (!soft_hsm) return false;
  const auto get_function_list =
      reinterpret_cast<CK_C_GetFunctionList>(soft_hsm->Find("C_GetFunctionList"));
  return get_function_list != nullptr && get_function_list(&real) == CKR_OK && real != nullptr;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
  // The two faults come before SoftHSM is loaded, so they work without it.
  if (Fault("function_list_fails")) return CKR_GENERAL_ERROR;
  if (Fault("function_list_null")) {
    *list = nullptr;
    return CKR_OK;
  }
  if (!LoadSoftHsm()) return CKR_GENERAL_ERROR;
  // The full copy leaves entries that are not replaced below, such as C_CloseSession, going
  // straight to SoftHSM. Faults that null an entry take effect when the list is fetched, unlike
  // those checked inside the functions, which can change from call to call.
  wrapped = *real;
  // Otherwise a caller asking through the list would get SoftHSM's own table and bypass the
  // replacements.
  wrapped.C_GetFunctionList = &C_GetFunctionList;
  wrapped.C_Initialize = Fault("no_initialize") ? nullptr : &Initialize;
  wrapped.C_Finalize = &Finalize;
  wrapped.C_GetSlotList = Fault("no_slot_list") ? nullptr : &GetSlotList;
  wrapped.C_GetSlotInfo = &GetSlotInfo;
  wrapped.C_GetTokenInfo = &GetTokenInfo;
  wrapped.C_OpenSession = &OpenSession;
  wrapped.C_FindObjectsInit = &FindObjectsInit;
  wrapped.C_FindObjects = Fault("no_find_objects") ? nullptr : &FindObjects;
  wrapped.C_GetAttributeValue = &GetAttributeValue;
  *list = &wrapped;
  return CKR_OK;
}

// Needs neither SoftHSM nor an earlier C_GetFunctionList, since `aux_list` is complete from the
// start.
__attribute__((visibility("default"))) CK_RV E_GetAuxFunctionList(void** list) {
  if (Fault("aux_fails")) return CKR_FUNCTION_FAILED;
  *list = Fault("aux_null") ? nullptr : &aux_list;
  return CKR_OK;
}

}  // extern "C"
