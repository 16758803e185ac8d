// The seven exports. Each turns the channel's codes into its own and lets no
// exception out: running out of memory counts as the export's failure code.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lgvlmdetect/certificate_checks.h"
#include "lgvlmdetect/key_certificates.h"
#include "lgvlmdetect/key_commands.h"
#include "lgvlmdetect/key_finder.h"
#include "lgvlmdetect/key_id.h"
#include "lgvlmdetect/key_result.h"
#include "lgvlmdetect/lgvlmdetect.h"
#include "platform/personal_certificates.h"
#include "platform/process_list.h"

namespace Zerapet::LgVlmDetect {
namespace {

constexpr char kMaker[] = "Linguo";
constexpr char kKeyTool[] = "VLM_LgKit.exe";

enum class FirstKey { kFound, kNone, kFailed };

// The ID of the first attached key.
FirstKey FindFirstKey(std::string& id) {
  // Every attached key is listed although one is used. A listing error and an empty list stay
  // apart because the exports give them different codes.
  std::vector<std::string> ids;
  if (EnumerateKeyIds(ids) != kKeyOk) return FirstKey::kFailed;
  if (ids.empty()) return FirstKey::kNone;
  id = ids.front();
  return FirstKey::kFound;
}

int ReadAllCertificates(std::string_view id, bool skip_kind_2,
                        std::vector<KeyCertRecord>& records) {
  // The whole read runs in one operation, so the device mutex is held from the first SELECT to the
  // last chunk. The ID argument is not needed here.
  return RunKeyOperation(id, [&](IApduChannel& channel, std::string_view) {
    return ReadCertificates(channel, skip_kind_2, records);
  });
}

int KeyConnection() {
  std::string id;
  switch (FindFirstKey(id)) {
    case FirstKey::kFound:
      return 0;
    case FirstKey::kNone:
      return 1;
    case FirstKey::kFailed:
      break;
  }
  return 2;
}

int KeyLockStatus() {
  std::string id;
  const FirstKey first = FindFirstKey(id);
  if (first != FirstKey::kFound) return first == FirstKey::kNone ? 2 : 3;
  std::uint8_t state = 0;
  const int result = RunKeyOperation(id, [&state](IApduChannel& channel, std::string_view) {
    // A failed SELECT returns before the lock state is asked for and leaves `state` at 0, the
    // value for "not locked". That is why `result` has to be tested before `state`.
    if (const int selected = SelectMasterFile(channel); selected != kKeyOk) return selected;
    return ReadLockState(channel, state);
  });
  if (result != kKeyOk) return 3;
  // Any nonzero byte counts as locked: 0x01 and 0x80 both give 1.
  return state != 0 ? 1 : 0;
}

int KeyToolRunning() {
  const auto names = Platform::RunningProcessNames();
  if (!names) return 2;
  // The comparison is exact, letter case included.
  return std::find(names->begin(), names->end(), kKeyTool) != names->end() ? 0 : 1;
}

int KeyIdBytes(char* out) {
  std::string text;
  const FirstKey first = FindFirstKey(text);
  if (first != FirstKey::kFound) return first == FirstKey::kNone ? 1 : 2;
  KeyId id{};
  if (ParseKeyIdText(text, id) != kKeyOk) id.fill(0);
  // Copies 16 raw bytes without a terminator, so the caller must not treat the result as a C
  // string.
  if (out != nullptr) std::memcpy(out, id.data(), id.size());
  return 0;
}

int KeyCertificatesRegistered() {
  std::string id;
  const FirstKey first = FindFirstKey(id);
  if (first != FirstKey::kFound) return first == FirstKey::kNone ? 2 : 4;
  std::vector<KeyCertRecord> records;
  // Containers of kind 2 are skipped here but not in KeyCertificateDate. A key with certificates
  // in such containers alone gives 3 here and still yields a date there.
  if (ReadAllCertificates(id, true, records) != kKeyOk) return 4;
  if (records.empty()) return 3;
  std::vector<std::vector<std::uint8_t>> store;
  if (!Platform::ReadPersonalCertificates(store)) return 4;
  for (const auto& record : records) {
    // The first kMissing settles the answer: with three records and the second missing, the third
    // is not looked up.
    if (FindByIssuerAndSerial(record.certificate, store) == StoreLookup::kMissing) return 1;
  }
  return 0;
}

int KeyCertificateDate(char* out) {
  std::string id;
  const FirstKey first = FindFirstKey(id);
  if (first != FirstKey::kFound) return first == FirstKey::kNone ? 2 : 3;
  std::vector<KeyCertRecord> records;
  if (ReadAllCertificates(id, false, records) != kKeyOk) return 3;
  if (records.empty()) return 1;
  // The front record comes from the lowest-numbered container and slot that held a certificate. A
  // ten-character date copies 11 bytes, terminator included.
  const std::string date = LocalExpiryDate(records.front().certificate);
  if (out != nullptr) std::memcpy(out, date.c_str(), date.size() + 1);
  return 0;
}

// Runs an export body; running out of memory gives `failure`.
template <typename Body>
int Guarded(int failure, Body body) noexcept {
  // Callers use C linkage, so nothing may be thrown past this point. `failure` must be the
  // export's own code: an exception in KeyLockStatus gives 3, one in KeyCertificatesRegistered
  // gives 4.
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace
}  // namespace Zerapet::LgVlmDetect

namespace lg = Zerapet::LgVlmDetect;

extern "C" {

int CheckKeyConnection() { return lg::Guarded(2, lg::KeyConnection); }

int CheckKeyFactory(char* maker) {
  // sizeof counts the terminator because kMaker is an array. Made a pointer, it would give the
  // pointer's size instead.
  if (maker != nullptr) std::memcpy(maker, lg::kMaker, sizeof(lg::kMaker));
  return 0;
}

int CheckKeyLockStatus() { return lg::Guarded(3, lg::KeyLockStatus); }

int CheckKeyMTEnable() { return lg::Guarded(2, lg::KeyToolRunning); }

int CheckKeyId(char* id) {
  return lg::Guarded(2, [id] { return lg::KeyIdBytes(id); });
}

int CheckKeyCertReg() { return lg::Guarded(4, lg::KeyCertificatesRegistered); }

int CheckKeyCertDate(char* date) {
  return lg::Guarded(3, [date] { return lg::KeyCertificateDate(date); });
}
}
