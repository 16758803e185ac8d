// The certificates in the key's file system: the certificate application
// (selected by name), its index file, the container files and the
// certificate files they point to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lgvlmdetect/apdu_channel.h"

namespace Zerapet::LgVlmDetect {

// A certificate record holds at most this many bytes of DER.
inline constexpr std::size_t kMaxCertificateLength = 10240;
// Container names take 261 bytes on the key, zero-terminated.
inline constexpr std::size_t kContainerNameField = 261;

// One certificate read from the key.
struct KeyCertRecord {
  std::string container_name;  // narrow text of the key, at most 260 bytes
  int slot = 0;                // certificate slot + 1 (1..8)
  std::vector<std::uint8_t> certificate;
};

// The index file's fields.
struct CardIndex {
  std::uint8_t container_slots = 0;    // N
  std::uint32_t container_bitmap = 0;  // bit i: container i in use
  std::uint32_t max_certificate_size = 0;
};

// The total length of a DER element (tag, length bytes, content) from its
// first length byte and the bytes that follow it: short form L + 2; long
// form (top bit set) content length from the first min(L, 4) following
// bytes, big-endian, plus min(L, 4) + 2. `following` holds the L bytes read
// after the first length byte (fewer when the file ended).
std::uint64_t DerTotalLength(std::uint8_t first_length_byte,
                             std::span<const std::uint8_t> following);

// The name of the certificate application: the MD5 digest of the text
// "数字证书" in GBK (CA FD D7 D6 D6 A4 CA E9).
std::vector<std::uint8_t> CertificateApplicationName();

// Reads every certificate, in container order and within a container in slot
// order. With `skip_kind_2`, containers whose kind byte is 2 are left out.
// A certificate longer than the index's maximum size or than a record holds
// is an unexpected answer (kKeyUnexpectedAnswer): nothing is cut or
// overrun. A SELECT that finds no file gives kKeyCertificateFileMissing. On
// failure `records` is left empty.
int ReadCertificates(IApduChannel& channel, bool skip_kind_2, std::vector<KeyCertRecord>& records);

}  // namespace Zerapet::LgVlmDetect
