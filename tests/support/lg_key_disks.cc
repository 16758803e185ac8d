/*
 * Plays a set of SCSI disks held in one map behind one mutex. A command enters at Execute, which
 * finds the disk and lets Answer serve it. INQUIRY is answered at once, while a card command takes
 * two steps: E2 stores the APDU, then E1 runs it on the card and returns the framed answer. The
 * stored APDU and the card's selection are kept per session, so two openings of one disk do not
 * mix. Answer and the fault callbacks it calls run with the mutex held, so a callback must not
 * call back into the same object.
 */
#include "tests/support/lg_key_disks.h"

#include <algorithm>
#include <optional>

namespace Zerapet::Testing {
namespace {

constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kSendCommand = 0xE2;
constexpr std::uint8_t kReceiveCommand = 0xE1;
constexpr std::uint8_t kCheckCondition = 0x02;

// Cuts longer text and fills shorter text with spaces, because INQUIRY fields have a fixed width:
// "LGUSB" at width 8 gets three spaces.
std::string Padded(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

Bytes InquiryData(const std::string& vendor, const std::string& product) {
  Bytes data(96, 0);
  data[2] = 0x02;  // SPC-2
  // Counts the bytes that follow byte 4: 96 - 5 = 91.
  data[4] = 91;    // additional length
  // 8 + 16 + 4 characters fill bytes 8 to 35; the rest of the data stays zero.
  const std::string identity = Padded(vendor, 8) + Padded(product, 16) + "1.00";
  std::copy(identity.begin(), identity.end(), data.begin() + 8);
  return data;
}

// The receive block of an answer: its length (two bytes, big-endian), then
// the answer.
Bytes ReceiveBlock(const Bytes& response) {
  // An answer of just 90 00 becomes 00 02 90 00.
  Bytes block = {static_cast<std::uint8_t>(response.size() >> 8),
                 static_cast<std::uint8_t>(response.size() & 0xFF)};
  block.insert(block.end(), response.begin(), response.end());
  return block;
}

}  // namespace

void SimulatedDisks::AddKey(const std::string& name, SimulatedKey key) {
  Disk disk;
  disk.is_key = true;
  disk.key = std::move(key);
  const std::lock_guard lock(mutex_);
  // Replacing a disk also drops its command count, sessions and pending commands, because the new
  // Disk starts empty.
  disks_.insert_or_assign(name, std::move(disk));
}

void SimulatedDisks::AddOther(const std::string& name, const std::string& vendor,
                              const std::string& product) {
  Disk disk;
  disk.vendor = vendor;
  disk.product = product;
  const std::lock_guard lock(mutex_);
  disks_.insert_or_assign(name, std::move(disk));
}

bool SimulatedDisks::Remove(const std::string& name) {
  const std::lock_guard lock(mutex_);
  return disks_.erase(name) > 0;
}

bool SimulatedDisks::Contains(const std::string& name) const {
  const std::lock_guard lock(mutex_);
  return disks_.count(name) > 0;
}

std::vector<std::string> SimulatedDisks::Names() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  names.reserve(disks_.size());
  for (const auto& [name, disk] : disks_) names.push_back(name);
  return names;
}

void SimulatedDisks::ChangeKey(const std::string& name,
                               const std::function<void(SimulatedKey&)>& change) {
  const std::lock_guard lock(mutex_);
  // The change runs under the lock, so no command sees the key half altered.
  change(disks_.at(name).key);
}

void SimulatedDisks::SetAnswerDelay(std::chrono::microseconds delay) {
  const std::lock_guard lock(mutex_);
  delay_ = delay;
}

std::uint64_t SimulatedDisks::NewSession() {
  const std::lock_guard lock(mutex_);
  return next_session_++;
}

void SimulatedDisks::EndSession(const std::string& name, std::uint64_t session) {
  const std::lock_guard lock(mutex_);
  const auto found = disks_.find(name);
  if (found == disks_.end()) return;
  found->second.card_sessions.erase(session);
  found->second.pending.erase(session);
}

SimulatedDisks::Outcome SimulatedDisks::Execute(const std::string& name, std::uint64_t session,
                                                const Platform::ScsiRequest& request,
                                                Platform::ScsiReply& reply) {
  reply = Platform::ScsiReply{};
  const std::lock_guard lock(mutex_);
  const auto found = disks_.find(name);
  if (found == disks_.end()) return {};
  // The delay is handed back instead of slept here: sleeping under the lock would stall the other
  // disks too.
  return {Answer(name, found->second, session, request, reply), delay_};
}

bool SimulatedDisks::Answer(const std::string& name, Disk& disk, std::uint64_t session,
                            const Platform::ScsiRequest& request, Platform::ScsiReply& reply) {
  ++scsi_commands_;
  ++disk.commands;
  // Both counts have risen by now, so a failing command is counted as well. With a limit of 3, the
  // fourth command is the first to fail.
  if (disk.key.faults.vanish_after_commands &&
      disk.commands > *disk.key.faults.vanish_after_commands) {
    return false;
  }
  if (request.cdb.empty()) return false;
  const auto fill_in = [&request, &reply](const Bytes& bytes) {
    // A short buffer cuts the answer: one of 36 bytes takes the first 36 of the 96 INQUIRY bytes.
    reply.transferred = std::min(request.data.size(), bytes.size());
    std::copy_n(bytes.begin(), reply.transferred, request.data.begin());
  };
  const std::uint8_t operation = request.cdb[0];
  if (operation == kInquiry) {
    fill_in(disk.is_key ? InquiryData(disk.key.vendor, disk.key.product)
                        : InquiryData(disk.vendor, disk.product));
    return true;
  }
  if (disk.is_key && operation == kSendCommand && !request.data.empty()) {
    disk.pending[session] = Bytes(request.data.begin(), request.data.end());
    reply.transferred = request.data.size();
    return true;
  }
  if (disk.is_key && operation == kReceiveCommand) {
    // A failing status leaves the sent command pending and records no exchange.
    if (disk.key.faults.receive_status != 0) {
      reply.status = disk.key.faults.receive_status;
      return true;
    }
    const Bytes command = disk.pending[session];
    disk.pending.erase(session);
    std::optional<Bytes> raw;
    if (disk.key.faults.receive_block) raw = disk.key.faults.receive_block(command);
    // A session's first command creates its card state here. With a raw block the card is not
    // asked, so its selection stays as it was.
    const Bytes response =
        raw ? *raw : AnswerCommand(disk.key.card, disk.card_sessions[session], command);
    exchanges_.push_back({name, session, command, response});
    fill_in(raw ? *raw : ReceiveBlock(response));
    return true;
  }
  // Still counts as delivered: the disk is present and refuses the command, unlike a vanished one.
  reply.status = kCheckCondition;
  return true;
}

std::vector<RecordedExchange> SimulatedDisks::Exchanges() const {
  const std::lock_guard lock(mutex_);
  return exchanges_;
}

std::size_t SimulatedDisks::ScsiCommandCount() const {
  const std::lock_guard lock(mutex_);
  return scsi_commands_;
}

void SimulatedDisks::ClearRecords() {
  const std::lock_guard lock(mutex_);
  exchanges_.clear();
  scsi_commands_ = 0;
}

// What LgKeySimulator does the same way over either transport.

void LgKeySimulator::ChangeKey(const std::string& disk,
                               const std::function<void(SimulatedKey&)>& change) {
  disks().ChangeKey(disk, change);
}

void LgKeySimulator::SetAnswerDelay(std::chrono::microseconds delay) {
  disks().SetAnswerDelay(delay);
}

std::vector<RecordedExchange> LgKeySimulator::Exchanges() const { return disks().Exchanges(); }

std::size_t LgKeySimulator::ScsiCommandCount() const { return disks().ScsiCommandCount(); }

void LgKeySimulator::ClearRecords() { disks().ClearRecords(); }

}  // namespace Zerapet::Testing
