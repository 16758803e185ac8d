// Hostile answers from a second-generation key: every command of the key
// channel gets its receive block from the input, and the key ID, lock state
// and whole certificate file system are read from them. The certificates read
// go through the date and store checks, and the input's tail through the
// parser of serialized store certificates.
//
// Input: one flags byte (bit 0: the skip flag of the certificate read), then
// for each command a 2-byte big-endian length L and L bytes: the part of the
// 1024-byte receive block that arrived (its own 2-byte length, then the
// response). When the input runs out the device fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lgvlmdetect/certificate_checks.h"
#include "lgvlmdetect/key_certificates.h"
#include "lgvlmdetect/key_commands.h"
#include "lgvlmdetect/key_id.h"
#include "lgvlmdetect/key_result.h"
#include "lgvlmdetect/scsi_key_channel.h"
#include "platform/certificate_store.h"

namespace {

namespace lg = Zerapet::LgVlmDetect;

class RecordedAnswers : public lg::IApduChannel {
 public:
  explicit RecordedAnswers(std::span<const std::uint8_t> input) : input_(input) {}

  int Transmit(std::span<const std::uint8_t> command,
               std::vector<std::uint8_t>& response) override {
    response.clear();
    if (command.empty() || command.size() > lg::kMaxCommandLength || input_.size() < 2) {
      return lg::kKeyDeviceFailure;
    }
    const std::size_t length = std::min<std::size_t>(
        static_cast<std::size_t>(input_[0] << 8 | input_[1]), lg::kReceiveBlockLength);
    input_ = input_.subspan(2);
    const auto block = input_.first(std::min(length, input_.size()));
    input_ = input_.subspan(block.size());
    const auto answer = lg::ResponseOfReceiveBlock(block);
    if (!answer) return lg::kKeyUnexpectedAnswer;
    response.assign(answer->begin(), answer->end());
    return lg::kKeyOk;
  }

  std::span<const std::uint8_t> rest() const { return input_; }

 private:
  std::span<const std::uint8_t> input_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool skip_kind_2 = (data[0] & 1) != 0;
  RecordedAnswers channel(std::span(data + 1, size - 1));

  std::string id;
  if (lg::ReadKeyId(channel, id) == lg::kKeyOk) {
    lg::KeyId bytes{};
    if (id.size() != 47 || lg::ParseKeyIdText(id, bytes) != lg::kKeyOk) __builtin_trap();
  }
  std::uint8_t state = 0;
  if (lg::SelectMasterFile(channel) == lg::kKeyOk) lg::ReadLockState(channel, state);

  std::vector<lg::KeyCertRecord> records;
  const int result = lg::ReadCertificates(channel, skip_kind_2, records);
  if (result != lg::kKeyOk && !records.empty()) __builtin_trap();
  std::vector<std::vector<std::uint8_t>> store;
  for (const auto& record : records) {
    if (record.certificate.size() > lg::kMaxCertificateLength || record.slot < 1 ||
        record.slot > 8 || record.container_name.size() >= lg::kContainerNameField) {
      __builtin_trap();
    }
    lg::LocalExpiryDate(record.certificate);
    store.push_back(record.certificate);
  }
  for (const auto& record : records) lg::FindByIssuerAndSerial(record.certificate, store);

  // Whatever is left: a store entry's blob and INQUIRY data.
  const auto rest = channel.rest();
  if (const auto certificate = Zerapet::Platform::CertificateFromSerialized(rest)) {
    if (certificate->size() > rest.size()) __builtin_trap();
  }
  lg::IsVendorInquiry(rest);
  return 0;
}
