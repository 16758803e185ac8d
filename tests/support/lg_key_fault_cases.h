// The hostile answers a second-generation key can give, and what the two
// certificate checks must answer to each: one table for the Linux library and
// for its Windows build, which differ only in how the answers travel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tests/support/lg_key_simulator.h"

namespace Zerapet::Testing {

// Answers `answer` to commands whose INS is `ins`.
inline std::function<std::optional<Bytes>(const Bytes&)> OnInstruction(std::uint8_t ins,
                                                                       const Bytes& answer) {
  // The lambda keeps its own copy of the answer, since it outlives this call inside the key. INS
  // is the second byte of an APDU, hence the size check; other commands give no value and go on to
  // the card.
  return [ins, answer](const Bytes& command) -> std::optional<Bytes> {
    if (command.size() > 1 && command[1] == ins) return answer;
    return std::nullopt;
  };
}

// Writes `head` over the first bytes of the certificate file.
inline void CertificateHead(SimulatedKey& key, const Bytes& head) {
  // The file must exist, or at() throws, and must be at least as long as the head. Its size and
  // later bytes stay the same, so only the encoded header lies about the length.
  Bytes& file = key.card.files.at(0x4901);
  std::copy(head.begin(), head.end(), file.begin());
}

// One fault and the answers expected for it. The change edits the key in place and nothing undoes
// it, so each case needs a fresh key.
struct LgKeyFaultCase {
  const char* name;
  std::function<void(SimulatedKey&)> change;
  int cert_date;  // CheckKeyCertDate's answer
  int cert_reg;   // CheckKeyCertReg's answer
};

// Most damage to the card's files or answers is expected to give 3 and 4. A disk that vanishes
// gives 3 and 2, and a failing SCSI status gives 2 and 2. The last three cases act below the APDU
// level, through the transport faults.
inline std::vector<LgKeyFaultCase> LgKeyFaultCases() {
  return {
      LgKeyFaultCase{"application_missing", [](SimulatedKey& k) { k.card.has_application = false; },
                     3, 4},
      LgKeyFaultCase{"index_missing", [](SimulatedKey& k) { k.card.files.erase(0x2001); }, 3, 4},
      LgKeyFaultCase{"container_missing", [](SimulatedKey& k) { k.card.files.erase(0x4001); }, 3,
                     4},
      LgKeyFaultCase{"certificate_missing", [](SimulatedKey& k) { k.card.files.erase(0x4901); }, 3,
                     4},
      LgKeyFaultCase{"read_security_not_satisfied",
                     [](SimulatedKey& k) {
                       // 69 82 is the ISO 7816 status for a security condition not met; selecting
                       // files still works.
                       k.card.answer_override = OnInstruction(0xB0, {0x69, 0x82});
                     },
                     3, 4},
      LgKeyFaultCase{"read_wrong_length",
                     [](SimulatedKey& k) {
                       // 6C 10 tells the reader to ask again for 16 bytes. The same answer comes
                       // back every time, so a reader that keeps obeying it would never finish.
                       k.card.answer_override = OnInstruction(0xB0, {0x6C, 0x10});
                     },
                     3, 4},
      LgKeyFaultCase{"read_longer_than_asked",
                     [](SimulatedKey& k) {
                       // 200 data bytes and a success status, whatever length the command asked
                       // for.
                       Bytes answer(200, 0x41);
                       answer.push_back(0x90);
                       answer.push_back(0x00);
                       k.card.answer_override = OnInstruction(0xB0, answer);
                     },
                     3, 4},
      LgKeyFaultCase{"select_answer_too_short",
                     [](SimulatedKey& k) { k.card.answer_override = OnInstruction(0xA4, {0x90}); },
                     3, 4},
      LgKeyFaultCase{"select_unexpected_status",
                     [](SimulatedKey& k) {
                       // Hits every SELECT, by name or by file ID, with a status other than the 6A
                       // 82 of a missing file.
                       k.card.answer_override = OnInstruction(0xA4, {0x6A, 0x86});
                     },
                     3, 4},
      LgKeyFaultCase{"length_field_beyond_the_block",
                     [](SimulatedKey& k) {
                       // Set as a raw block because the card's own answers always get a correct
                       // length field. Commands other than reads still reach the card, so the
                       // reader gets as far as its first read.
                       k.faults.receive_block = [](const Bytes& command) -> std::optional<Bytes> {
                         if (command[1] != 0xB0) return std::nullopt;
                         Bytes block(1024, 0x90);
                         // Announces 65535 bytes in a block of 1024.
                         block[0] = 0xFF;
                         block[1] = 0xFF;
                         return block;
                       };
                     },
                     3, 4},
      LgKeyFaultCase{"length_field_beyond_what_arrived",
                     [](SimulatedKey& k) {
                       k.faults.receive_block = [](const Bytes& command) -> std::optional<Bytes> {
                         if (command[1] != 0xB0) return std::nullopt;
                         // Announces 0x40 = 64 bytes, but only the two status bytes follow.
                         return Bytes{0x00, 0x40, 0x90, 0x00};
                       };
                     },
                     3, 4},
      LgKeyFaultCase{"certificate_larger_than_the_index_allows",
                     [](SimulatedKey& k) {
                       Bytes& index = k.card.files.at(0x2001);
                       // Bytes 11 to 14 hold the maximum certificate size, lowest byte first, so
                       // the limit becomes 100 bytes.
                       index[11] = 100;
                       index[12] = index[13] = index[14] = 0;
                     },
                     3, 4},
      LgKeyFaultCase{"long_form_length_of_four_gigabytes",
                     [](SimulatedKey& k) {
                       // The length is 4294967295. Adding the 6 header bytes in 32 bits would wrap
                       // round to 5 and slip under a size limit.
                       CertificateHead(k, {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF});
                     },
                     3, 4},
      LgKeyFaultCase{"long_form_length_past_the_record_limit",
                     [](SimulatedKey& k) {
                       Bytes& index = k.card.files.at(0x2001);
                       index[11] = 0;
                       index[12] = 0;
                       index[13] = 1;  // S = 65536
                       // The length 0x2801 is 10241, one more than 10 KiB. The raised index limit
                       // of 65536 lets it through, so another limit has to refuse it.
                       CertificateHead(k, {0x30, 0x82, 0x28, 0x01});
                     },
                     3, 4},
      LgKeyFaultCase{"length_larger_than_the_file",
                     [](SimulatedKey& k) {
                       // 0x0F00 + 4 header bytes = 3844, which is under the index's default
                       // maximum of 4096, so that limit does not apply.
                       CertificateHead(k, {0x30, 0x82, 0x0F, 0x00});
                     },
                     0, 0},
      LgKeyFaultCase{"empty_certificate_file",
                     [](SimulatedKey& k) { k.card.files.at(0x4901)[0] = 0; }, 1, 3},
      LgKeyFaultCase{"vanishes_while_reading",
                     [](SimulatedKey& k) { k.faults.vanish_after_commands = 20; }, 3, 2},
      LgKeyFaultCase{"pulled_out_after_enumeration",
                     [](SimulatedKey& k) { k.faults.vanish_after_commands = 3; }, 3, 2},
      LgKeyFaultCase{"receive_check_condition",
                     [](SimulatedKey& k) { k.faults.receive_status = 2; }, 2, 2}};
}

}  // namespace Zerapet::Testing
