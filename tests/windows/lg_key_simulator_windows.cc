// LgKeySimulator on Windows: disks kept in this process
// (tests/support/lg_key_disks.h, which answers as on Linux), reached through
// the disk list and SCSI pass-through of platform/ that this file defines in
// place of platform/windows/usb_disks.cc and scsi_pass_through.cc. Every
// disk, USB or internal, is listed (as SetupAPI lists every disk interface),
// in the order the Linux simulator lists its USB disks: by name, shorter
// names first.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/devices/scsi_pass_through.h"
#include "platform/devices/usb_disks.h"
#include "tests/support/lg_key_disks.h"
#include "tests/support/lg_key_simulator.h"
#include "tests/windows/simulated_disks.h"

namespace Zerapet::Testing {
namespace {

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
  SimulatedDisks disks;
};

SimulatedDisks& LgKeySimulator::disks() const { return state_->disks; }

namespace {

// The disks of the simulator that the platform functions below see.
std::mutex current_mutex;
SimulatedDisks* current = nullptr;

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

}  // namespace

std::string SimulatedDiskPath(const std::string& disk) {
  return std::string(kPathPrefix) + disk + std::string(kPathSuffix);
}

bool LgKeySimulator::Available() { return true; }
void LgKeySimulator::ReexecUnderPreload(char**) {}

LgKeySimulator::LgKeySimulator() : state_(std::make_unique<State>()) {
  const std::lock_guard lock(current_mutex);
  current = &state_->disks;
}

LgKeySimulator::~LgKeySimulator() {
  const std::lock_guard lock(current_mutex);
  if (current == &state_->disks) current = nullptr;
}

void LgKeySimulator::AddKey(const std::string& disk, SimulatedKey key) {
  state_->disks.AddKey(disk, std::move(key));
}

void LgKeySimulator::AddUsbDisk(const std::string& disk, const std::string& vendor,
                                const std::string& product) {
  state_->disks.AddOther(disk, vendor, product);
}

void LgKeySimulator::AddInternalDisk(const std::string& disk) {
  state_->disks.AddOther(disk, SimulatedDisks::kInternalVendor, SimulatedDisks::kInternalProduct);
}

void LgKeySimulator::RemoveDisk(const std::string& disk) { state_->disks.Remove(disk); }

}  // namespace Zerapet::Testing

namespace Zerapet::Platform {

using Testing::current;
using Testing::current_mutex;

std::vector<std::string> ListUsbDisks() {
  const std::lock_guard lock(current_mutex);
  std::vector<std::string> paths;
  if (current == nullptr) return paths;
  std::vector<std::string> names = current->Names();
  std::sort(names.begin(), names.end(), Testing::ComesFirst);
  paths.reserve(names.size());
  for (const auto& name : names) paths.push_back(Testing::SimulatedDiskPath(name));
  return paths;
}

std::optional<ScsiDisk> ScsiDisk::Open(const std::string& path) {
  const std::lock_guard lock(current_mutex);
  if (current == nullptr) return std::nullopt;
  const std::string name = Testing::DiskOfPath(path);
  if (!current->Contains(name)) return std::nullopt;
  return ScsiDisk(new Testing::Opening{name, current->NewSession()});
}

ScsiDisk& ScsiDisk::operator=(ScsiDisk&& other) noexcept {
  if (this != &other) {
    delete static_cast<Testing::Opening*>(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, kNoDescriptor);
  }
  return *this;
}

ScsiDisk::~ScsiDisk() { delete static_cast<Testing::Opening*>(descriptor_); }

// A disk pulled out fails every request, as a vanished device does.
bool ScsiDisk::Execute(const ScsiRequest& request, ScsiReply& reply) const {
  reply = ScsiReply{};
  const auto* opening = static_cast<const Testing::Opening*>(descriptor_);
  if (opening == nullptr) return false;
  Testing::SimulatedDisks::Outcome outcome;
  {
    const std::lock_guard lock(current_mutex);
    if (current == nullptr) return false;
    outcome = current->Execute(opening->disk, opening->session, request, reply);
  }
  if (outcome.delay.count() > 0) std::this_thread::sleep_for(outcome.delay);
  return outcome.delivered;
}

}  // namespace Zerapet::Platform
