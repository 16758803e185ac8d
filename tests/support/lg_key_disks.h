// The disks of LgKeySimulator and what they answer to SCSI commands, apart
// from how the commands reach them (umockdev's SG_IO handler on Linux in
// lg_key_simulator.cc, the disk list and pass-through of platform/ on Windows
// in tests/windows/lg_key_simulator_windows.cc). A key disk answers INQUIRY as
// the second-generation key and carries APDUs to its SimulatedCard through
// the vendor commands E2 (send) and E1 (receive); other disks answer INQUIRY
// with their own identity and refuse everything else. Builds for Linux and
// Windows alike. Every member may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/scsi_pass_through.h"
#include "tests/support/lg_key_simulator.h"

namespace Zerapet::Testing {

class SimulatedDisks {
 public:
  // The identity a disk on the SATA controller gives in INQUIRY.
  static constexpr const char* kInternalVendor = "ATA";
  static constexpr const char* kInternalProduct = "WDC WD10EZEX";

  // Adds (or replaces) the disk `name` ("sdb") holding `key`.
  void AddKey(const std::string& name, SimulatedKey key);
  // Adds (or replaces) a disk that is no key, answering INQUIRY with
  // `vendor` and `product`.
  void AddOther(const std::string& name, const std::string& vendor, const std::string& product);
  // False when there was no such disk.
  bool Remove(const std::string& name);
  bool Contains(const std::string& name) const;
  // The disks' names, in byte order.
  std::vector<std::string> Names() const;
  // Changes a key in place; throws std::out_of_range for a disk that is not there.
  void ChangeKey(const std::string& name, const std::function<void(SimulatedKey&)>& change);
  void SetAnswerDelay(std::chrono::microseconds delay);

  // A session number not handed out before: one per opening of a disk.
  std::uint64_t NewSession();
  // Forgets the command sent and the file selected in `session` of a disk.
  void EndSession(const std::string& name, std::uint64_t session);

  struct Outcome {
    // False when the request fails as on a pulled-out device (no such disk,
    // or the key's vanish_after_commands fault).
    bool delivered = false;
    // How long the disk takes to answer: the caller waits this long before
    // completing the request, holding none of its own locks.
    std::chrono::microseconds delay{0};
  };
  // Answers one command to the disk `name` in `session`: sets `reply` and,
  // for data coming from the device, fills `request.data`.
  Outcome Execute(const std::string& name, std::uint64_t session,
                  const Platform::ScsiRequest& request, Platform::ScsiReply& reply);

  std::vector<RecordedExchange> Exchanges() const;
  // SCSI commands answered by all disks (INQUIRY and the vendor commands).
  std::size_t ScsiCommandCount() const;
  void ClearRecords();

 private:
  struct Disk {
    bool is_key = false;
    std::string vendor;  // INQUIRY identity of a disk that is no key
    std::string product;
    SimulatedKey key;
    std::size_t commands = 0;
    std::map<std::uint64_t, CardSession> card_sessions;
    std::map<std::uint64_t, Bytes> pending;  // sent command per session
  };

  bool Answer(const std::string& name, Disk& disk, std::uint64_t session,
              const Platform::ScsiRequest& request, Platform::ScsiReply& reply);

  mutable std::mutex mutex_;
  std::map<std::string, Disk> disks_;
  std::vector<RecordedExchange> exchanges_;
  std::size_t scsi_commands_ = 0;
  std::uint64_t next_session_ = 1;
  std::chrono::microseconds delay_{0};
};

}  // namespace Zerapet::Testing
