// The card inside a simulated second-generation key: its identity, key ID,
// lock state and certificate file system, answering command APDUs as the key
// does. Pure logic: lg_key_simulator.h puts it behind SCSI.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Zerapet::Testing {

using Bytes = std::vector<std::uint8_t>;

// One container of the certificate application.
struct SimulatedContainer {
  std::string name;       // narrow text of the key
  std::uint8_t kind = 0;  // 2: left out by the registration check
  // Certificate slot (0..7) → DER bytes, each in a certificate file of its own.
  std::map<int, Bytes> certificates;
};

// The files of the certificate application (index 2001, containers 4001 + i,
// certificates 4901 + b) for `containers` (container i at index i), with the
// index's maximum certificate size `max_size`.
std::map<std::uint16_t, Bytes> BuildCardFiles(const std::vector<SimulatedContainer>& containers,
                                              std::uint32_t max_size = 4096);

struct SimulatedCard {
  std::array<std::uint8_t, 16> key_id{};
  bool key_id_supported = true;  // false: the key-ID command answers 6D00
  std::uint8_t lock_state = 0;
  std::uint16_t master_file_status = 0x9000;  // status word of SELECT 3F00
  bool has_application = true;                // false: SELECT by name answers 6A82
  std::map<std::uint16_t, Bytes> files;       // the certificate application's files
  // Answers replacing the card's own: a command for which it gives a value is
  // answered with that value (data and status word) instead.
  std::function<std::optional<Bytes>(const Bytes& command)> answer_override;
};

// The card's answer state between commands of one session.
struct CardSession {
  bool in_application = false;
  std::optional<std::uint16_t> selected_file;
};

// The response (data, SW1, SW2) of `card` to one command APDU.
Bytes AnswerCommand(const SimulatedCard& card, CardSession& session, const Bytes& command);

// The DF name of the certificate application (MD5 of the GBK text).
Bytes CertificateApplicationDfName();

}  // namespace Zerapet::Testing
