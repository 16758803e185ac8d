/*
 * Simulates a smart card in memory. BuildCardFiles lays out an index, one file per container and
 * one per certificate; AnswerCommand takes one command and returns any data followed by two status
 * bytes. CardSession carries the state between commands: the application must be selected before a
 * file, and a file before a read.
 */
#include "tests/support/lg_key_card.h"

#include <algorithm>

namespace Zerapet::Testing {
namespace {

constexpr std::uint16_t kIndexFile = 0x2001;
constexpr std::uint16_t kFirstContainerFile = 0x4001;
constexpr std::uint16_t kFirstCertificateFile = 0x4901;
constexpr std::size_t kContainerFileLength = 300;

// High byte first: 0x6A82 becomes 6A 82.
Bytes Status(std::uint16_t sw) {
  return {static_cast<std::uint8_t>(sw >> 8), static_cast<std::uint8_t>(sw & 0xFF)};
}

// Low byte first: 300 is stored as 2C 01 00 00. The file must already reach at + 4 bytes.
void PutLe32(Bytes& file, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A read that crosses the end is shortened and still succeeds: offset 256 and length 256 in a
// 300-byte file give 44 bytes and 90 00. An offset at or past the end gives 6B 00.
Bytes ReadFrom(const Bytes& file, std::size_t offset, std::size_t length) {
  if (offset >= file.size()) return Status(0x6B00);
  const std::size_t available = std::min(length, file.size() - offset);
  Bytes answer(file.begin() + static_cast<std::ptrdiff_t>(offset),
               file.begin() + static_cast<std::ptrdiff_t>(offset + available));
  answer.push_back(0x90);
  answer.push_back(0x00);
  return answer;
}

}  // namespace

Bytes CertificateApplicationDfName() {
  // MD5 of the GBK text CA FD D7 D6 D6 A4 CA E9 ("数字证书"), written out so
  // that the card does not share the library's digest code.
  return {0x56, 0x24, 0x82, 0xFB, 0x9F, 0xB7, 0xBE, 0x4A,
          0x92, 0x88, 0xAD, 0x36, 0x4D, 0xB9, 0x94, 0x30};
}

// Certificates are numbered across all containers: if the first container has two and the second
// has one, they become files 0x4901, 0x4902 and 0x4903, while the containers are 0x4001 and
// 0x4002.
std::map<std::uint16_t, Bytes> BuildCardFiles(const std::vector<SimulatedContainer>& containers,
                                              std::uint32_t max_size) {
  std::map<std::uint16_t, Bytes> files;
  Bytes index(16, 0);
  index[1] = static_cast<std::uint8_t>(containers.size());
  std::uint32_t bitmap = 0;
  std::uint8_t next_certificate = 0;
  for (std::size_t i = 0; i < containers.size(); ++i) {
    const SimulatedContainer& container = containers[i];
    // One bit per container: three containers give the bitmap 7.
    bitmap |= 1u << (i % 32);
    Bytes file(kContainerFileLength, 0);
    // The name fills bytes 20 to 279 at most, which keeps it clear of the slot flags at 281; a
    // shorter name stays padded with zeros.
    std::copy_n(container.name.begin(), std::min<std::size_t>(container.name.size(), 260),
                file.begin() + 20);
    file[290] = container.kind;
    for (const auto& [slot, der] : container.certificates) {
      // Byte 281 has one bit per used slot and the bytes from 282 hold the certificate numbers, so
      // slots 0 and 1 give 3 here. A slot must be below 8, or its number would overwrite the kind
      // at 290.
      file[281] = static_cast<std::uint8_t>(file[281] | 1u << slot);
      file[282 + static_cast<std::size_t>(slot)] = next_certificate;
      files[static_cast<std::uint16_t>(kFirstCertificateFile + next_certificate)] = der;
      ++next_certificate;
    }
    files[static_cast<std::uint16_t>(kFirstContainerFile + i)] = std::move(file);
  }
  PutLe32(index, 2, bitmap);
  PutLe32(index, 11, max_size);
  files[kIndexFile] = std::move(index);
  return files;
}

Bytes AnswerCommand(const SimulatedCard& card, CardSession& session, const Bytes& command) {
  // The override sees every command first, even a malformed one; when it returns nothing, the
  // normal handling follows.
  if (card.answer_override) {
    if (auto answer = card.answer_override(command)) return *answer;
  }
  if (command.size() < 4) return Status(0x6700);
  const std::uint8_t cla = command[0];
  const std::uint8_t ins = command[1];
  const std::uint8_t p1 = command[2];
  const std::uint8_t p2 = command[3];
  if (cla == 0x00 && ins == 0xA4 && p1 == 0x00 && command.size() == 7) {
    const auto file = static_cast<std::uint16_t>(command[5] << 8 | command[6]);
    if (file == 0x3F00) {
      // Only a successful selection leaves the application; with another status the session stays
      // as it was.
      if (card.master_file_status == 0x9000) {
        session.in_application = false;
        session.selected_file.reset();
      }
      return Status(card.master_file_status);
    }
    // Files are reachable only inside the application; outside it, even an existing file is
    // reported as not found.
    if (!session.in_application || card.files.count(file) == 0) return Status(0x6A82);
    session.selected_file = file;
    return Status(0x9000);
  }
  if (cla == 0x00 && ins == 0xA4 && p1 == 0x04 && command.size() >= 5) {
    // The name starts after the four header bytes and the length byte, which is not compared with
    // the actual length.
    const Bytes name(command.begin() + 5, command.end());
    if (!card.has_application || name != CertificateApplicationDfName()) return Status(0x6A82);
    session.in_application = true;
    session.selected_file.reset();
    return Status(0x9000);
  }
  if (cla == 0x00 && ins == 0xB0 && command.size() == 5) {
    if (!session.selected_file) return Status(0x6986);
    // P1 is the high byte: 01 2C means offset 300. A length byte of 0 asks for 256 bytes.
    const std::size_t offset = static_cast<std::size_t>(p1) << 8 | p2;
    const std::size_t length = command[4] == 0 ? 256 : command[4];
    // at() relies on the selection having checked this card's files; a session carried over to
    // another card could make it throw.
    return ReadFrom(card.files.at(*session.selected_file), offset, length);
  }
  if (cla == 0x80 && ins == 0xAA) {
    if (!card.key_id_supported) return Status(0x6D00);
    Bytes answer(card.key_id.begin(), card.key_id.end());
    answer.push_back(0x90);
    answer.push_back(0x00);
    return answer;
  }
  if (cla == 0x80 && ins == 0xE7) return {card.lock_state, 0x90, 0x00};
  // Known instructions with an unexpected length or P1 also end here, such as a read that is not
  // five bytes long.
  return Status(0x6D00);
}

}  // namespace Zerapet::Testing
