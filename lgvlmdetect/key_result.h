// Result codes of the key channel: plain integers, 0 success, shared by every
// operation on the key.
#pragma once

namespace Zerapet::LgVlmDetect {

inline constexpr int kKeyOk = 0;
// Memory or the device mutex cannot be obtained.
inline constexpr int kKeyResourceFailure = 2;
// A SELECT answered 6A82 (file not found), 6985 (conditions of use not
// satisfied) or, for the master file, 6D00.
inline constexpr int kKeyNotSelectable = 3;
// READ BINARY answered 6982 (security status not satisfied).
inline constexpr int kKeySecurityNotSatisfied = 7;
// No matching device, the device cannot be opened, or a pass-through request
// failed or came back with a non-zero SCSI status.
inline constexpr int kKeyDeviceFailure = 8;
// While reading certificates, a SELECT answered kKeyNotSelectable.
inline constexpr int kKeyCertificateFileMissing = 14;
// Any other status word or answer shape (lengths that do not fit included).
inline constexpr int kKeyUnexpectedAnswer = 15;
// A key ID text is malformed.
inline constexpr int kKeyMalformedId = 17;
// READ BINARY answered SW1 = 6C (wrong expected length).
inline constexpr int kKeyWrongLength = 21;

}  // namespace Zerapet::LgVlmDetect
