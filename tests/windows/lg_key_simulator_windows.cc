// LgKeySimulator on Windows: disks kept in this process, reached through the
// disk list and SCSI pass-through of platform/ that this file defines in
// place of platform/windows/usb_disks.cc and scsi_pass_through.cc. Every
// disk, USB or internal, is listed (as SetupAPI lists every disk interface),
// in the order the Linux simulator lists its USB disks: by name, shorter
// names first. The key disks answer as on Linux: INQUIRY with the key's
// identity, APDUs through the vendor commands E2 (send) and E1 (receive).
#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/devices/scsi_pass_through.h"
#include "platform/devices/usb_disks.h"
#include "tests/support/lg_key_simulator.h"
#include "tests/windows/simulated_disks.h"

namespace Zerapet::Testing {
namespace {

constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kSendCommand = 0xE2;
constexpr std::uint8_t kReceiveCommand = 0xE1;
constexpr std::uint8_t kCheckCondition = 0x02;

std::string Padded(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

Bytes InquiryData(const std::string& vendor, const std::string& product) {
  Bytes data(96, 0);
  data[2] = 0x02;  // SPC-2
  data[4] = 91;    // additional length
  const std::string identity = Padded(vendor, 8) + Padded(product, 16) + "1.00";
  std::copy(identity.begin(), identity.end(), data.begin() + 8);
  return data;
}

enum class DiskKind { kKey, kOtherUsb, kInternal };

struct Disk {
  std::string name;
  DiskKind kind = DiskKind::kOtherUsb;
  std::string vendor;
  std::string product;
  SimulatedKey key;
  std::size_t commands = 0;
  std::map<std::uint64_t, CardSession> card_sessions;
  std::map<std::uint64_t, Bytes> pending;  // sent command per session
};

bool ComesFirst(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// One opening of a disk: what a ScsiDisk's handle points to.
struct Opening {
  std::string disk;
  std::uint64_t session = 0;
};

}  // namespace

struct LgKeySimulator::State {
  mutable std::mutex mutex;
  std::map<std::string, std::unique_ptr<Disk>> disks;
  std::vector<RecordedExchange> exchanges;
  std::size_t scsi_commands = 0;
  std::uint64_t next_session = 1;
  std::chrono::microseconds delay{0};
};

namespace {

// The simulator whose disks the platform functions below see.
std::mutex current_mutex;
LgKeySimulator::State* current = nullptr;

constexpr std::string_view kPathPrefix = "\\\\?\\usbstor#disk&ven_simulated#";
constexpr std::string_view kPathSuffix = "#{53f56308-b6bf-11d0-94f2-00a0c91efb8b}";

// The disk name inside a path SimulatedDiskPath made; empty for another path.
std::string DiskOfPath(const std::string& path) {
  if (path.size() <= kPathPrefix.size() + kPathSuffix.size() || !path.starts_with(kPathPrefix) ||
      !path.ends_with(kPathSuffix)) {
    return {};
  }
  return path.substr(kPathPrefix.size(), path.size() - kPathPrefix.size() - kPathSuffix.size());
}

// Answers one request of `disk` in `session`; false for a request that
// fails as on a vanished device.
bool Answer(LgKeySimulator::State& state, Disk& disk, std::uint64_t session,
            const Platform::ScsiRequest& request, Platform::ScsiReply& reply) {
  ++state.scsi_commands;
  ++disk.commands;
  if (disk.key.faults.vanish_after_commands &&
      disk.commands > *disk.key.faults.vanish_after_commands) {
    return false;
  }
  const auto fill_in = [&request, &reply](const Bytes& bytes) {
    reply.transferred = std::min(request.data.size(), bytes.size());
    std::copy_n(bytes.begin(), reply.transferred, request.data.begin());
  };
  const std::uint8_t operation = request.cdb[0];
  if (operation == kInquiry) {
    fill_in(disk.kind == DiskKind::kKey ? InquiryData(disk.key.vendor, disk.key.product)
                                        : InquiryData(disk.vendor, disk.product));
    return true;
  }
  if (disk.kind != DiskKind::kKey) {
    reply.status = kCheckCondition;
    return true;
  }
  if (operation == kSendCommand) {
    disk.pending[session] = Bytes(request.data.begin(), request.data.end());
    reply.transferred = request.data.size();
    return true;
  }
  if (operation == kReceiveCommand) {
    if (disk.key.faults.receive_status != 0) {
      reply.status = disk.key.faults.receive_status;
      return true;
    }
    const Bytes command = disk.pending[session];
    disk.pending.erase(session);
    std::optional<Bytes> raw;
    if (disk.key.faults.receive_block) raw = disk.key.faults.receive_block(command);
    Bytes response;
    Bytes block;
    if (raw) {
      block = *raw;
    } else {
      response = AnswerCommand(disk.key.card, disk.card_sessions[session], command);
      block = {static_cast<std::uint8_t>(response.size() >> 8),
               static_cast<std::uint8_t>(response.size() & 0xFF)};
      block.insert(block.end(), response.begin(), response.end());
    }
    state.exchanges.push_back({disk.name, session, command, raw ? *raw : response});
    fill_in(block);
    return true;
  }
  reply.status = kCheckCondition;
  return true;
}

}  // namespace

std::string SimulatedDiskPath(const std::string& disk) {
  return std::string(kPathPrefix) + disk + std::string(kPathSuffix);
}

bool LgKeySimulator::Available() { return true; }
void LgKeySimulator::ReexecUnderPreload(char**) {}

LgKeySimulator::LgKeySimulator() : state_(std::make_unique<State>()) {
  const std::lock_guard lock(current_mutex);
  current = state_.get();
}

LgKeySimulator::~LgKeySimulator() {
  const std::lock_guard lock(current_mutex);
  if (current == state_.get()) current = nullptr;
}

void LgKeySimulator::AddKey(const std::string& disk, SimulatedKey key) {
  auto added = std::make_unique<Disk>();
  added->name = disk;
  added->kind = DiskKind::kKey;
  added->key = std::move(key);
  const std::lock_guard lock(state_->mutex);
  state_->disks[disk] = std::move(added);
}

void LgKeySimulator::AddUsbDisk(const std::string& disk, const std::string& vendor,
                                const std::string& product) {
  auto added = std::make_unique<Disk>();
  added->name = disk;
  added->vendor = vendor;
  added->product = product;
  const std::lock_guard lock(state_->mutex);
  state_->disks[disk] = std::move(added);
}

void LgKeySimulator::AddInternalDisk(const std::string& disk) {
  auto added = std::make_unique<Disk>();
  added->name = disk;
  added->kind = DiskKind::kInternal;
  added->vendor = "ATA";
  added->product = "Internal SSD";
  const std::lock_guard lock(state_->mutex);
  state_->disks[disk] = std::move(added);
}

void LgKeySimulator::RemoveDisk(const std::string& disk) {
  const std::lock_guard lock(state_->mutex);
  state_->disks.erase(disk);
}

void LgKeySimulator::ChangeKey(const std::string& disk,
                               const std::function<void(SimulatedKey&)>& change) {
  const std::lock_guard lock(state_->mutex);
  change(state_->disks.at(disk)->key);
}

void LgKeySimulator::SetAnswerDelay(std::chrono::microseconds delay) {
  const std::lock_guard lock(state_->mutex);
  state_->delay = delay;
}

std::vector<RecordedExchange> LgKeySimulator::Exchanges() const {
  const std::lock_guard lock(state_->mutex);
  return state_->exchanges;
}

std::size_t LgKeySimulator::ScsiCommandCount() const {
  const std::lock_guard lock(state_->mutex);
  return state_->scsi_commands;
}

void LgKeySimulator::ClearRecords() {
  const std::lock_guard lock(state_->mutex);
  state_->exchanges.clear();
  state_->scsi_commands = 0;
}

}  // namespace Zerapet::Testing

namespace Zerapet::Platform {

using Testing::current;
using Testing::current_mutex;

std::vector<std::string> ListUsbDisks() {
  const std::lock_guard lock(current_mutex);
  std::vector<std::string> names;
  if (current == nullptr) return names;
  {
    const std::lock_guard disks_lock(current->mutex);
    for (const auto& [name, disk] : current->disks) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), Testing::ComesFirst);
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const auto& name : names) paths.push_back(Testing::SimulatedDiskPath(name));
  return paths;
}

std::optional<ScsiDisk> ScsiDisk::Open(const std::string& path) {
  const std::lock_guard lock(current_mutex);
  if (current == nullptr) return std::nullopt;
  const std::string name = Testing::DiskOfPath(path);
  const std::lock_guard disks_lock(current->mutex);
  if (current->disks.find(name) == current->disks.end()) return std::nullopt;
  return ScsiDisk(new Testing::Opening{name, current->next_session++});
}

ScsiDisk& ScsiDisk::operator=(ScsiDisk&& other) noexcept {
  if (this != &other) {
    delete static_cast<Testing::Opening*>(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, kNoDescriptor);
  }
  return *this;
}

ScsiDisk::~ScsiDisk() { delete static_cast<Testing::Opening*>(descriptor_); }

bool ScsiDisk::Execute(const ScsiRequest& request, ScsiReply& reply) const {
  reply = ScsiReply{};
  const auto* opening = static_cast<const Testing::Opening*>(descriptor_);
  if (opening == nullptr || request.cdb.empty()) return false;
  std::chrono::microseconds delay{0};
  bool answered = false;
  {
    const std::lock_guard lock(current_mutex);
    if (current == nullptr) return false;
    const std::lock_guard disks_lock(current->mutex);
    const auto found = current->disks.find(opening->disk);
    // A disk pulled out fails every request, as a vanished device does.
    if (found == current->disks.end()) return false;
    delay = current->delay;
    answered = Testing::Answer(*current, *found->second, opening->session, request, reply);
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  return answered;
}

}  // namespace Zerapet::Platform
