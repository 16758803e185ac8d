// The PKCS #11 (Cryptoki) declarations the token state library and its test
// modules use, written from the standard's public definitions (version 2.40):
// the base types, the structures, the return values, attributes and flags
// named here, and the whole function list in the standard's order.
//
// Platform conventions of the standard: on Windows every structure is packed
// to 1-byte alignment and CK_ULONG is the 32-bit unsigned long of Windows;
// elsewhere natural alignment and the platform's unsigned long.
#pragma once

#if defined(_WIN32)
#pragma pack(push, cryptoki, 1)
#endif

extern "C" {

using CK_BYTE = unsigned char;
using CK_CHAR = CK_BYTE;
using CK_UTF8CHAR = CK_BYTE;
using CK_BBOOL = CK_BYTE;
using CK_ULONG = unsigned long;
using CK_LONG = long;
using CK_FLAGS = CK_ULONG;
using CK_VOID_PTR = void*;
using CK_VOID_PTR_PTR = void**;
using CK_BYTE_PTR = CK_BYTE*;
using CK_CHAR_PTR = CK_CHAR*;
using CK_UTF8CHAR_PTR = CK_UTF8CHAR*;
using CK_ULONG_PTR = CK_ULONG*;

using CK_RV = CK_ULONG;
using CK_SLOT_ID = CK_ULONG;
using CK_SLOT_ID_PTR = CK_SLOT_ID*;
using CK_SESSION_HANDLE = CK_ULONG;
using CK_SESSION_HANDLE_PTR = CK_SESSION_HANDLE*;
using CK_OBJECT_HANDLE = CK_ULONG;
using CK_OBJECT_HANDLE_PTR = CK_OBJECT_HANDLE*;
using CK_OBJECT_CLASS = CK_ULONG;
using CK_ATTRIBUTE_TYPE = CK_ULONG;
using CK_MECHANISM_TYPE = CK_ULONG;
using CK_MECHANISM_TYPE_PTR = CK_MECHANISM_TYPE*;
using CK_USER_TYPE = CK_ULONG;
using CK_STATE = CK_ULONG;
using CK_NOTIFICATION = CK_ULONG;

// A CK_BBOOL is one byte, so an attribute that holds one has ulValueLen 1, not the size of a
// CK_ULONG.
inline constexpr CK_BBOOL CK_FALSE = 0;
inline constexpr CK_BBOOL CK_TRUE = 1;
// All bits set, so its width follows CK_ULONG: 0xFFFFFFFF on Windows, sixteen F digits where
// unsigned long has 64 bits. It must be tested before a length is used as a size, or the
// allocation would be enormous.
inline constexpr CK_ULONG CK_UNAVAILABLE_INFORMATION = ~0UL;
// Zero is never a valid session or object handle, so it can mark "none". This does not hold for
// slot identifiers, where 0 is an ordinary value.
inline constexpr CK_ULONG CK_INVALID_HANDLE = 0;

// Two separate numbers, not a decimal fraction: version 2.40 is major 2 and minor 40. Compare
// major first, then minor.
struct CK_VERSION {
  CK_BYTE major;
  CK_BYTE minor;
};

// Filled by C_GetInfo. With 1-byte packing and a 4-byte CK_ULONG, flags lies at offset 34 and the
// structure has 72 bytes; with natural alignment and an 8-byte one, flags moves to 40 and the size
// to 88. A module and its caller must therefore agree on the packing.
struct CK_INFO {
  CK_VERSION cryptokiVersion;
  // Text fields of this kind are padded with blanks and have no terminating zero, so they must be
  // read by their fixed length and trimmed, never with strlen.
  CK_UTF8CHAR manufacturerID[32];
  CK_FLAGS flags;
  CK_UTF8CHAR libraryDescription[32];
  CK_VERSION libraryVersion;
};

// Describes the reader, not the token in it. C_GetSlotInfo can therefore answer for an empty slot,
// and CKF_TOKEN_PRESENT in flags tells whether C_GetTokenInfo is worth calling.
struct CK_SLOT_INFO {
  CK_UTF8CHAR slotDescription[64];
  CK_UTF8CHAR manufacturerID[32];
  CK_FLAGS flags;
  CK_VERSION hardwareVersion;
  CK_VERSION firmwareVersion;
};

// Describes the token now in the slot, so it may differ between two calls if the token was
// changed. The order of the fields is part of the binary interface and must stay.
struct CK_TOKEN_INFO {
  CK_UTF8CHAR label[32];
  CK_UTF8CHAR manufacturerID[32];
  CK_UTF8CHAR model[16];
  // Characters, not a number: blank-padded like the label, and possibly with leading zeros that a
  // conversion would lose.
  CK_CHAR serialNumber[16];
  CK_FLAGS flags;
  // The counters from here to ulFreePrivateMemory may hold CK_UNAVAILABLE_INFORMATION when the
  // token does not tell them; check for it before doing arithmetic.
  CK_ULONG ulMaxSessionCount;
  CK_ULONG ulSessionCount;
  CK_ULONG ulMaxRwSessionCount;
  CK_ULONG ulRwSessionCount;
  CK_ULONG ulMaxPinLen;
  CK_ULONG ulMinPinLen;
  CK_ULONG ulTotalPublicMemory;
  CK_ULONG ulFreePublicMemory;
  CK_ULONG ulTotalPrivateMemory;
  CK_ULONG ulFreePrivateMemory;
  CK_VERSION hardwareVersion;
  CK_VERSION firmwareVersion;
  // Meaningful only for a token with its own clock; like the other texts it has no terminating
  // zero.
  CK_CHAR utcTime[16];
};

// A snapshot: state changes with login and logout, also when these are made through another
// session of the same application on the token.
struct CK_SESSION_INFO {
  CK_SLOT_ID slotID;
  CK_STATE state;
  CK_FLAGS flags;
  // A code defined by the device's maker, not one of the CKR_ values.
  CK_ULONG ulDeviceError;
};

// One entry of a template. For searching, pValue and ulValueLen give the value to match; for
// C_GetAttributeValue they give the caller's buffer and its size, and the module writes the actual
// length back. The caller owns the memory in both cases.
struct CK_ATTRIBUTE {
  CK_ATTRIBUTE_TYPE type;
  // Null asks C_GetAttributeValue for the length alone: a first call yields, say, 1200, and a
  // second one with a 1200-byte buffer fetches the value.
  CK_VOID_PTR pValue;
  // In bytes, not elements. It becomes CK_UNAVAILABLE_INFORMATION when the attribute cannot be
  // given out, so a caller must look at it even when other entries were filled.
  CK_ULONG ulValueLen;
};

// Names an algorithm with its parameters. One that takes none has a null pParameter and length 0.
struct CK_MECHANISM {
  CK_MECHANISM_TYPE mechanism;
  CK_VOID_PTR pParameter;
  CK_ULONG ulParameterLen;
};

// Key sizes are in bits or bytes depending on the mechanism, so two mechanisms' limits cannot be
// compared without knowing their units.
struct CK_MECHANISM_INFO {
  CK_ULONG ulMinKeySize;
  CK_ULONG ulMaxKeySize;
  CK_FLAGS flags;
};

using CK_INFO_PTR = CK_INFO*;
using CK_SLOT_INFO_PTR = CK_SLOT_INFO*;
using CK_TOKEN_INFO_PTR = CK_TOKEN_INFO*;
using CK_SESSION_INFO_PTR = CK_SESSION_INFO*;
using CK_ATTRIBUTE_PTR = CK_ATTRIBUTE*;
using CK_MECHANISM_PTR = CK_MECHANISM*;
using CK_MECHANISM_INFO_PTR = CK_MECHANISM_INFO*;

using CK_NOTIFY = CK_RV (*)(CK_SESSION_HANDLE session, CK_NOTIFICATION event,
                            CK_VOID_PTR application);

// Return values.
inline constexpr CK_RV CKR_OK = 0x000;
// Memory ran out on the computer's side, not on the token.
inline constexpr CK_RV CKR_HOST_MEMORY = 0x002;
inline constexpr CK_RV CKR_SLOT_ID_INVALID = 0x003;
inline constexpr CK_RV CKR_GENERAL_ERROR = 0x005;
inline constexpr CK_RV CKR_FUNCTION_FAILED = 0x006;
inline constexpr CK_RV CKR_ARGUMENTS_BAD = 0x007;
// C_GetAttributeValue can return this with the other entries of the template filled in, so it need
// not void the whole call.
inline constexpr CK_RV CKR_ATTRIBUTE_TYPE_INVALID = 0x012;
inline constexpr CK_RV CKR_DEVICE_ERROR = 0x030;
// A module that lacks a function still supplies a pointer that answers with this value, so callers
// test the result and not the pointer.
inline constexpr CK_RV CKR_FUNCTION_NOT_SUPPORTED = 0x054;
// A session has room for one search at a time: a second C_FindObjectsInit before
// C_FindObjectsFinal gets this value.
inline constexpr CK_RV CKR_OPERATION_ACTIVE = 0x090;
inline constexpr CK_RV CKR_OPERATION_NOT_INITIALIZED = 0x091;
// Also the answer for a handle that was valid once, since closing the session or removing the
// token ends it.
inline constexpr CK_RV CKR_SESSION_HANDLE_INVALID = 0x0B3;
inline constexpr CK_RV CKR_TOKEN_NOT_PRESENT = 0x0E0;
inline constexpr CK_RV CKR_TOKEN_NOT_RECOGNIZED = 0x0E1;
// Private objects and keys need a login; public objects, as certificates usually are, can be read
// without one.
inline constexpr CK_RV CKR_USER_NOT_LOGGED_IN = 0x101;
// The needed length is written back through the length argument, so the caller can enlarge the
// buffer and repeat the call.
inline constexpr CK_RV CKR_BUFFER_TOO_SMALL = 0x150;
inline constexpr CK_RV CKR_CRYPTOKI_NOT_INITIALIZED = 0x190;
// Initialisation belongs to the whole process, so a second C_Initialize without a C_Finalize
// between them is answered with this value even if other code made the first.
inline constexpr CK_RV CKR_CRYPTOKI_ALREADY_INITIALIZED = 0x191;

// Object classes and attributes.
inline constexpr CK_OBJECT_CLASS CKO_CERTIFICATE = 0x001;
// Usually the first entry of a search template: with the value CKO_CERTIFICATE it limits the
// search to certificates.
inline constexpr CK_ATTRIBUTE_TYPE CKA_CLASS = 0x000;
// True for an object stored on the token, false for one that vanishes with its session.
inline constexpr CK_ATTRIBUTE_TYPE CKA_TOKEN = 0x001;
inline constexpr CK_ATTRIBUTE_TYPE CKA_LABEL = 0x003;
// For an X.509 certificate this is its complete DER encoding.
inline constexpr CK_ATTRIBUTE_TYPE CKA_VALUE = 0x011;
inline constexpr CK_ATTRIBUTE_TYPE CKA_CERTIFICATE_TYPE = 0x080;
// Arbitrary bytes that link a certificate to its key pair by being equal; not text, and zero bytes
// may occur.
inline constexpr CK_ATTRIBUTE_TYPE CKA_ID = 0x102;
// The start of the makers' own range: such a type has the top bit set, for example
// CKA_VENDOR_DEFINED | 1 is 0x80000001.
inline constexpr CK_ATTRIBUTE_TYPE CKA_VENDOR_DEFINED = 0x80000000UL;

// Flags.
inline constexpr CK_FLAGS CKF_TOKEN_PRESENT = 0x001;
// Flag values are unique only within one structure or call: 0x002 is this flag in CK_SLOT_INFO but
// CKF_RW_SESSION in C_OpenSession.
inline constexpr CK_FLAGS CKF_REMOVABLE_DEVICE = 0x002;
inline constexpr CK_FLAGS CKF_HW_SLOT = 0x004;
// Found in CK_TOKEN_INFO's flags, not in those of the slot.
inline constexpr CK_FLAGS CKF_TOKEN_INITIALIZED = 0x400;
inline constexpr CK_FLAGS CKF_RW_SESSION = 0x002;
// C_OpenSession requires this bit each time; a read-only session passes 0x004, a read-write one
// 0x004 | 0x002 = 0x006.
inline constexpr CK_FLAGS CKF_SERIAL_SESSION = 0x004;

// Declared ahead because CK_C_GetFunctionList takes a pointer to this structure's pointer, while
// the structure itself has a member of that type.
struct CK_FUNCTION_LIST;
using CK_FUNCTION_LIST_PTR = CK_FUNCTION_LIST*;
using CK_FUNCTION_LIST_PTR_PTR = CK_FUNCTION_LIST**;

// The functions' types, CK_C_<name>.
using CK_C_Initialize = CK_RV (*)(CK_VOID_PTR init_args);
using CK_C_Finalize = CK_RV (*)(CK_VOID_PTR reserved);
using CK_C_GetInfo = CK_RV (*)(CK_INFO_PTR info);
using CK_C_GetFunctionList = CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR function_list);
using CK_C_GetSlotList = CK_RV (*)(CK_BBOOL token_present, CK_SLOT_ID_PTR slot_list,
                                   CK_ULONG_PTR count);
using CK_C_GetSlotInfo = CK_RV (*)(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info);
using CK_C_GetTokenInfo = CK_RV (*)(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info);
using CK_C_GetMechanismList = CK_RV (*)(CK_SLOT_ID slot, CK_MECHANISM_TYPE_PTR mechanisms,
                                        CK_ULONG_PTR count);
using CK_C_GetMechanismInfo = CK_RV (*)(CK_SLOT_ID slot, CK_MECHANISM_TYPE type,
                                        CK_MECHANISM_INFO_PTR info);
using CK_C_InitToken = CK_RV (*)(CK_SLOT_ID slot, CK_UTF8CHAR_PTR pin, CK_ULONG pin_length,
                                 CK_UTF8CHAR_PTR label);
using CK_C_InitPIN = CK_RV (*)(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR pin, CK_ULONG pin_length);
using CK_C_SetPIN = CK_RV (*)(CK_SESSION_HANDLE session, CK_UTF8CHAR_PTR old_pin,
                              CK_ULONG old_length, CK_UTF8CHAR_PTR new_pin, CK_ULONG new_length);
using CK_C_OpenSession = CK_RV (*)(CK_SLOT_ID slot, CK_FLAGS flags, CK_VOID_PTR application,
                                   CK_NOTIFY notify, CK_SESSION_HANDLE_PTR session);
using CK_C_CloseSession = CK_RV (*)(CK_SESSION_HANDLE session);
using CK_C_CloseAllSessions = CK_RV (*)(CK_SLOT_ID slot);
using CK_C_GetSessionInfo = CK_RV (*)(CK_SESSION_HANDLE session, CK_SESSION_INFO_PTR info);
using CK_C_GetOperationState = CK_RV (*)(CK_SESSION_HANDLE session, CK_BYTE_PTR state,
                                         CK_ULONG_PTR state_length);
using CK_C_SetOperationState = CK_RV (*)(CK_SESSION_HANDLE session, CK_BYTE_PTR state,
                                         CK_ULONG state_length, CK_OBJECT_HANDLE encryption_key,
                                         CK_OBJECT_HANDLE authentication_key);
using CK_C_Login = CK_RV (*)(CK_SESSION_HANDLE session, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin,
                             CK_ULONG pin_length);
using CK_C_Logout = CK_RV (*)(CK_SESSION_HANDLE session);
using CK_C_CreateObject = CK_RV (*)(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ,
                                    CK_ULONG count, CK_OBJECT_HANDLE_PTR object);
using CK_C_CopyObject = CK_RV (*)(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                  CK_ATTRIBUTE_PTR templ, CK_ULONG count,
                                  CK_OBJECT_HANDLE_PTR new_object);
using CK_C_DestroyObject = CK_RV (*)(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object);
using CK_C_GetObjectSize = CK_RV (*)(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                     CK_ULONG_PTR size);
using CK_C_GetAttributeValue = CK_RV (*)(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                         CK_ATTRIBUTE_PTR templ, CK_ULONG count);
using CK_C_SetAttributeValue = CK_RV (*)(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                         CK_ATTRIBUTE_PTR templ, CK_ULONG count);
using CK_C_FindObjectsInit = CK_RV (*)(CK_SESSION_HANDLE session, CK_ATTRIBUTE_PTR templ,
                                       CK_ULONG count);
using CK_C_FindObjects = CK_RV (*)(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects,
                                   CK_ULONG max_count, CK_ULONG_PTR count);
using CK_C_FindObjectsFinal = CK_RV (*)(CK_SESSION_HANDLE session);
// Cryptographic operations: an initialisation with a mechanism and a key, a
// one-part operation, and the update and final steps of a multi-part one.
using CK_C_OperationInit = CK_RV (*)(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                                     CK_OBJECT_HANDLE key);
using CK_C_OneStep = CK_RV (*)(CK_SESSION_HANDLE session, CK_BYTE_PTR in, CK_ULONG in_length,
                               CK_BYTE_PTR out, CK_ULONG_PTR out_length);
using CK_C_Update = CK_RV (*)(CK_SESSION_HANDLE session, CK_BYTE_PTR part, CK_ULONG part_length);
using CK_C_Final = CK_RV (*)(CK_SESSION_HANDLE session, CK_BYTE_PTR out, CK_ULONG_PTR out_length);
using CK_C_VerifyOneStep = CK_RV (*)(CK_SESSION_HANDLE session, CK_BYTE_PTR data,
                                     CK_ULONG data_length, CK_BYTE_PTR signature,
                                     CK_ULONG signature_length);
using CK_C_VerifyFinal = CK_RV (*)(CK_SESSION_HANDLE session, CK_BYTE_PTR signature,
                                   CK_ULONG signature_length);
using CK_C_DigestInit = CK_RV (*)(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism);
using CK_C_DigestKey = CK_RV (*)(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key);
using CK_C_GenerateKey = CK_RV (*)(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                                   CK_ATTRIBUTE_PTR templ, CK_ULONG count,
                                   CK_OBJECT_HANDLE_PTR key);
using CK_C_GenerateKeyPair = CK_RV (*)(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                                       CK_ATTRIBUTE_PTR public_template, CK_ULONG public_count,
                                       CK_ATTRIBUTE_PTR private_template, CK_ULONG private_count,
                                       CK_OBJECT_HANDLE_PTR public_key,
                                       CK_OBJECT_HANDLE_PTR private_key);
using CK_C_WrapKey = CK_RV (*)(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                               CK_OBJECT_HANDLE wrapping_key, CK_OBJECT_HANDLE key,
                               CK_BYTE_PTR wrapped, CK_ULONG_PTR wrapped_length);
using CK_C_UnwrapKey = CK_RV (*)(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                                 CK_OBJECT_HANDLE unwrapping_key, CK_BYTE_PTR wrapped,
                                 CK_ULONG wrapped_length, CK_ATTRIBUTE_PTR templ, CK_ULONG count,
                                 CK_OBJECT_HANDLE_PTR key);
using CK_C_DeriveKey = CK_RV (*)(CK_SESSION_HANDLE session, CK_MECHANISM_PTR mechanism,
                                 CK_OBJECT_HANDLE base_key, CK_ATTRIBUTE_PTR templ, CK_ULONG count,
                                 CK_OBJECT_HANDLE_PTR key);
using CK_C_Random = CK_RV (*)(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG length);
using CK_C_SessionOnly = CK_RV (*)(CK_SESSION_HANDLE session);
using CK_C_WaitForSlotEvent = CK_RV (*)(CK_FLAGS flags, CK_SLOT_ID_PTR slot, CK_VOID_PTR reserved);

// The function list, in the standard's order.
struct CK_FUNCTION_LIST {
  // Stands before the pointers and so shifts them: with 8-byte pointers C_Initialize is at offset
  // 2 when packed and at 8 when naturally aligned. Calls go by offset, so a member left out or
  // moved would make the later names reach the wrong functions.
  CK_VERSION version;
  CK_C_Initialize C_Initialize;
  CK_C_Finalize C_Finalize;
  CK_C_GetInfo C_GetInfo;
  // Commonly the one function looked up by its exported name; the others are then reached through
  // the list it returns.
  CK_C_GetFunctionList C_GetFunctionList;
  // Called twice as a rule: a null list yields the count, then a buffer of that many entries is
  // filled. The count can grow in between, which gives CKR_BUFFER_TOO_SMALL.
  CK_C_GetSlotList C_GetSlotList;
  CK_C_GetSlotInfo C_GetSlotInfo;
  CK_C_GetTokenInfo C_GetTokenInfo;
  CK_C_GetMechanismList C_GetMechanismList;
  CK_C_GetMechanismInfo C_GetMechanismInfo;
  CK_C_InitToken C_InitToken;
  CK_C_InitPIN C_InitPIN;
  CK_C_SetPIN C_SetPIN;
  CK_C_OpenSession C_OpenSession;
  CK_C_CloseSession C_CloseSession;
  CK_C_CloseAllSessions C_CloseAllSessions;
  CK_C_GetSessionInfo C_GetSessionInfo;
  CK_C_GetOperationState C_GetOperationState;
  CK_C_SetOperationState C_SetOperationState;
  // Logs in the application on the token, not the one session: its other sessions there change
  // state too.
  CK_C_Login C_Login;
  CK_C_Logout C_Logout;
  CK_C_CreateObject C_CreateObject;
  CK_C_CopyObject C_CopyObject;
  CK_C_DestroyObject C_DestroyObject;
  CK_C_GetObjectSize C_GetObjectSize;
  CK_C_GetAttributeValue C_GetAttributeValue;
  CK_C_SetAttributeValue C_SetAttributeValue;
  // The three search calls belong together: start, fetch until the returned count is 0, then
  // finish. Leaving out the last keeps the search active and blocks the next one in this session.
  CK_C_FindObjectsInit C_FindObjectsInit;
  CK_C_FindObjects C_FindObjects;
  CK_C_FindObjectsFinal C_FindObjectsFinal;
  CK_C_OperationInit C_EncryptInit;
  CK_C_OneStep C_Encrypt;
  // Shares the one-step type because each part yields output at once, whereas C_DigestUpdate and
  // C_SignUpdate only take data in and use CK_C_Update.
  CK_C_OneStep C_EncryptUpdate;
  CK_C_Final C_EncryptFinal;
  CK_C_OperationInit C_DecryptInit;
  CK_C_OneStep C_Decrypt;
  CK_C_OneStep C_DecryptUpdate;
  CK_C_Final C_DecryptFinal;
  CK_C_DigestInit C_DigestInit;
  CK_C_OneStep C_Digest;
  CK_C_Update C_DigestUpdate;
  CK_C_DigestKey C_DigestKey;
  CK_C_Final C_DigestFinal;
  CK_C_OperationInit C_SignInit;
  CK_C_OneStep C_Sign;
  CK_C_Update C_SignUpdate;
  CK_C_Final C_SignFinal;
  CK_C_OperationInit C_SignRecoverInit;
  CK_C_OneStep C_SignRecover;
  CK_C_OperationInit C_VerifyInit;
  // The signature is input here, so its length is passed by value; the result lies in the return
  // value alone.
  CK_C_VerifyOneStep C_Verify;
  CK_C_Update C_VerifyUpdate;
  CK_C_VerifyFinal C_VerifyFinal;
  CK_C_OperationInit C_VerifyRecoverInit;
  CK_C_OneStep C_VerifyRecover;
  // This and the next three run two active operations over the same data in one pass, so both must
  // have been started before.
  CK_C_OneStep C_DigestEncryptUpdate;
  CK_C_OneStep C_DecryptDigestUpdate;
  CK_C_OneStep C_SignEncryptUpdate;
  CK_C_OneStep C_DecryptVerifyUpdate;
  CK_C_GenerateKey C_GenerateKey;
  CK_C_GenerateKeyPair C_GenerateKeyPair;
  CK_C_WrapKey C_WrapKey;
  CK_C_UnwrapKey C_UnwrapKey;
  CK_C_DeriveKey C_DeriveKey;
  CK_C_Random C_SeedRandom;
  CK_C_Random C_GenerateRandom;
  // This and C_CancelFunction are remnants of parallel sessions, kept so that the pointer after
  // them stays in its place.
  CK_C_SessionOnly C_GetFunctionStatus;
  CK_C_SessionOnly C_CancelFunction;
  CK_C_WaitForSlotEvent C_WaitForSlotEvent;
};

}  // extern "C"

#if defined(_WIN32)
#pragma pack(pop, cryptoki)
#endif
