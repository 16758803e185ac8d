// A small PKCS #11 module of our own, built as "VLMRBKP11V211.DLL" for the
// token state library's tests under Wine. What it holds is read from the
// environment at C_Initialize:
//   VLM_TEST_P11_TOKEN_COUNT     number of tokens (one slot each)
//   VLM_TEST_P11_TOKEN<i>        certificate files (DER) of token i, ';'-separated
//   VLM_TEST_P11_INIT_FAILS      "1": C_Initialize fails
//   VLM_TEST_P11_NO_VENDOR_ATTRIBUTE  "1": the vendor attribute 0x80455053 is unknown
//   VLM_TEST_P11_HUGE_SLOT_COUNT "1": the slot count answered is 0xFFFFFFFF
//   VLM_TEST_P11_HUGE_VALUE_LENGTH "1": CKA_VALUE's length is answered as 0xFFFFFFF0
//   VLM_TEST_P11_LOG             a file each call appends its name to
// C_Finalize starts a thread and waits for its end, as a module stopping its
// own threads does, and sets the event "VlmTestP11.Finalized.<process id>"
// when a test has made it. Built without VLM_TEST_MODULE_AUX, it lacks the vendor's
// E_GetAuxFunctionList; built with VLM_TEST_MODULE_WITHOUT_FUNCTION_LIST, it
// lacks C_GetFunctionList.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qzforvlmrbk/cryptoki.h"

namespace {

constexpr CK_ATTRIBUTE_TYPE kVendorAttribute = 0x80455053UL;
constexpr CK_SESSION_HANDLE kFirstSession = 0x100;

using Bytes = std::vector<unsigned char>;

struct Token {
  std::vector<Bytes> certificates;
};

struct Session {
  CK_SLOT_ID slot = 0;
  bool searching = false;
  std::size_t next_object = 0;
};

bool initialized = false;
std::vector<Token> tokens;
std::vector<Session> sessions;  // handle = kFirstSession + index

std::string Variable(const char* name) {
  char value[4096];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  if (length == 0 || length >= sizeof value) return {};
  return std::string(value, length);
}

void Log(const char* call) {
  const std::string file = Variable("VLM_TEST_P11_LOG");
  if (file.empty()) return;
  std::ofstream out(file, std::ios::app);
  out << call << '\n';
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void LoadTokens() {
  tokens.clear();
  const int count = std::atoi(Variable("VLM_TEST_P11_TOKEN_COUNT").c_str());
  for (int i = 0; i < count; ++i) {
    Token token;
    std::string list = Variable(("VLM_TEST_P11_TOKEN" + std::to_string(i)).c_str());
    std::size_t start = 0;
    while (start < list.size()) {
      std::size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) token.certificates.push_back(ReadFile(list.substr(start, end - start)));
      start = end + 1;
    }
    tokens.push_back(std::move(token));
  }
}

Session* FindSession(CK_SESSION_HANDLE handle) {
  if (handle < kFirstSession || handle - kFirstSession >= sessions.size()) return nullptr;
  return &sessions[handle - kFirstSession];
}

CK_RV Initialize(CK_VOID_PTR) {
  Log("C_Initialize");
  if (Variable("VLM_TEST_P11_INIT_FAILS") == "1") return CKR_GENERAL_ERROR;
  if (initialized) return CKR_CRYPTOKI_ALREADY_INITIALIZED;
  LoadTokens();
  sessions.clear();
  initialized = true;
  return CKR_OK;
}

DWORD WINAPI Worker(void*) { return 0; }

CK_RV Finalize(CK_VOID_PTR) {
  Log("C_Finalize");
  if (!initialized) return CKR_CRYPTOKI_NOT_INITIALIZED;
  // As a module that stops a thread of its own: a new thread and waiting for
  // its end. Inside another DLL's DllMain this never returns (the thread
  // cannot start without the loader lock).
  HANDLE worker = CreateThread(nullptr, 0, Worker, nullptr, 0, nullptr);
  if (worker != nullptr) {
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
  }
  initialized = false;
  tokens.clear();
  sessions.clear();
  const std::string event_name = "VlmTestP11.Finalized." + std::to_string(GetCurrentProcessId());
  if (HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, event_name.c_str())) {
    SetEvent(event);
    CloseHandle(event);
  }
  return CKR_OK;
}

CK_RV GetSlotList(CK_BBOOL, CK_SLOT_ID_PTR slots, CK_ULONG_PTR count) {
  Log("C_GetSlotList");
  if (!initialized) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (count == nullptr) return CKR_ARGUMENTS_BAD;
  if (Variable("VLM_TEST_P11_HUGE_SLOT_COUNT") == "1") {
    *count = 0xFFFFFFFFUL;
    return CKR_OK;
  }
  const auto present = static_cast<CK_ULONG>(tokens.size());
  if (slots == nullptr) {
    *count = present;
    return CKR_OK;
  }
  if (*count < present) {
    *count = present;
    return CKR_BUFFER_TOO_SMALL;
  }
  for (CK_ULONG i = 0; i < present; ++i) slots[i] = i + 1;
  *count = present;
  return CKR_OK;
}

bool ValidSlot(CK_SLOT_ID slot) { return slot >= 1 && slot <= tokens.size(); }

CK_RV GetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info) {
  Log("C_GetSlotInfo");
  if (!ValidSlot(slot) || info == nullptr) return CKR_SLOT_ID_INVALID;
  *info = CK_SLOT_INFO{};
  info->flags = CKF_TOKEN_PRESENT | CKF_REMOVABLE_DEVICE | CKF_HW_SLOT;
  return CKR_OK;
}

CK_RV GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info) {
  Log("C_GetTokenInfo");
  if (!ValidSlot(slot) || info == nullptr) return CKR_SLOT_ID_INVALID;
  *info = CK_TOKEN_INFO{};
  info->flags = CKF_TOKEN_INITIALIZED;
  return CKR_OK;
}

CK_RV OpenSession(CK_SLOT_ID slot, CK_FLAGS, CK_VOID_PTR, CK_NOTIFY, CK_SESSION_HANDLE_PTR handle) {
  Log("C_OpenSession");
  if (!ValidSlot(slot) || handle == nullptr) return CKR_SLOT_ID_INVALID;
  sessions.push_back(Session{slot, false, 0});
  *handle = kFirstSession + static_cast<CK_SESSION_HANDLE>(sessions.size() - 1);
  return CKR_OK;
}

CK_RV CloseSession(CK_SESSION_HANDLE handle) {
  Log("C_CloseSession");
  return FindSession(handle) != nullptr ? CKR_OK : CKR_SESSION_HANDLE_INVALID;
}

CK_RV Login(CK_SESSION_HANDLE, CK_USER_TYPE, CK_UTF8CHAR_PTR, CK_ULONG) {
  Log("C_Login");
  return CKR_FUNCTION_NOT_SUPPORTED;
}

CK_RV FindObjectsInit(CK_SESSION_HANDLE handle, CK_ATTRIBUTE_PTR, CK_ULONG) {
  Log("C_FindObjectsInit");
  Session* session = FindSession(handle);
  if (session == nullptr) return CKR_SESSION_HANDLE_INVALID;
  if (session->searching) return CKR_OPERATION_ACTIVE;
  session->searching = true;
  session->next_object = 0;
  return CKR_OK;
}

CK_RV FindObjects(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE_PTR objects, CK_ULONG max_count,
                  CK_ULONG_PTR count) {
  Log("C_FindObjects");
  Session* session = FindSession(handle);
  if (session == nullptr) return CKR_SESSION_HANDLE_INVALID;
  if (!session->searching) return CKR_OPERATION_NOT_INITIALIZED;
  const Token& token = tokens[session->slot - 1];
  *count = 0;
  while (*count < max_count && session->next_object < token.certificates.size()) {
    objects[(*count)++] = static_cast<CK_OBJECT_HANDLE>(++session->next_object);
  }
  return CKR_OK;
}

CK_RV FindObjectsFinal(CK_SESSION_HANDLE handle) {
  Log("C_FindObjectsFinal");
  Session* session = FindSession(handle);
  if (session == nullptr) return CKR_SESSION_HANDLE_INVALID;
  session->searching = false;
  return CKR_OK;
}

CK_RV GetAttributeValue(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ,
                        CK_ULONG count) {
  Log("C_GetAttributeValue");
  Session* session = FindSession(handle);
  if (session == nullptr) return CKR_SESSION_HANDLE_INVALID;
  const Token& token = tokens[session->slot - 1];
  if (object < 1 || object > token.certificates.size()) return CKR_ARGUMENTS_BAD;
  static const Bytes kVendorValue = {'t', 'e', 's', 't'};
  const bool vendor_known = Variable("VLM_TEST_P11_NO_VENDOR_ATTRIBUTE") != "1";
  CK_RV answer = CKR_OK;
  for (CK_ULONG i = 0; i < count; ++i) {
    const Bytes* value = nullptr;
    if (templ[i].type == CKA_VALUE) value = &token.certificates[object - 1];
    if (templ[i].type == kVendorAttribute && vendor_known) value = &kVendorValue;
    if (value == nullptr) {
      templ[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
      answer = CKR_ATTRIBUTE_TYPE_INVALID;
      continue;
    }
    if (templ[i].type == CKA_VALUE && Variable("VLM_TEST_P11_HUGE_VALUE_LENGTH") == "1") {
      templ[i].ulValueLen = 0xFFFFFFF0UL;
      continue;
    }
    if (templ[i].pValue != nullptr) {
      if (templ[i].ulValueLen < value->size()) {
        templ[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
        answer = CKR_BUFFER_TOO_SMALL;
        continue;
      }
      std::memcpy(templ[i].pValue, value->data(), value->size());
    }
    templ[i].ulValueLen = static_cast<CK_ULONG>(value->size());
  }
  return answer;
}

CK_FUNCTION_LIST* FunctionList() {
  static CK_FUNCTION_LIST list = [] {
    CK_FUNCTION_LIST functions{};
    functions.version = {2, 20};
    functions.C_Initialize = Initialize;
    functions.C_Finalize = Finalize;
    functions.C_GetSlotList = GetSlotList;
    functions.C_GetSlotInfo = GetSlotInfo;
    functions.C_GetTokenInfo = GetTokenInfo;
    functions.C_OpenSession = OpenSession;
    functions.C_CloseSession = CloseSession;
    functions.C_Login = Login;
    functions.C_FindObjectsInit = FindObjectsInit;
    functions.C_FindObjects = FindObjects;
    functions.C_FindObjectsFinal = FindObjectsFinal;
    functions.C_GetAttributeValue = GetAttributeValue;
    return functions;
  }();
  return &list;
}

}  // namespace

extern "C" {

#if !defined(VLM_TEST_MODULE_WITHOUT_FUNCTION_LIST)
__declspec(dllexport) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
  Log("C_GetFunctionList");
  if (list == nullptr) return CKR_ARGUMENTS_BAD;
  *list = FunctionList();
  FunctionList()->C_GetFunctionList = C_GetFunctionList;
  return CKR_OK;
}
#else
// Exported under another name only, so that the module is a DLL that does
// not have the entry point.
__declspec(dllexport) CK_RV C_GetFunctionListMissing(CK_FUNCTION_LIST_PTR_PTR list) {
  if (list == nullptr) return CKR_ARGUMENTS_BAD;
  *list = FunctionList();
  return CKR_OK;
}
#endif

#if defined(VLM_TEST_MODULE_AUX)
// The vendor's auxiliary list: present, never called.
__declspec(dllexport) CK_RV E_GetAuxFunctionList(void** list) {
  static int auxiliary_functions = 0;
  if (list == nullptr) return CKR_ARGUMENTS_BAD;
  *list = &auxiliary_functions;
  return CKR_OK;
}
#endif

}  // extern "C"
