// Simulated USB disks for the key tests, on a umockdev test bed: a sysfs tree
// of USB mass-storage disks (and disks elsewhere), each with a block node
// whose SG_IO requests are answered here. A key disk answers INQUIRY as the
// second-generation key and carries APDUs to its SimulatedCard through the
// vendor commands E2 (send) and E1 (receive); other disks answer INQUIRY
// with their own identity and refuse everything else.
//
// The disks and their answers are lg_key_disks.h's; this class is their
// transport. The test program must run under the umockdev preload
// (umockdev-wrapper); programs it starts inherit the test bed. Requests are
// answered on a umockdev worker thread; every public member may be called
// from any thread. (tests/windows/lg_key_simulator_windows.cc is the same
// class over the disk list and SCSI pass-through of platform/.)
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/lg_key_card.h"

namespace Zerapet::Testing {

class SimulatedDisks;

// How a key disk misbehaves below the APDU level.
struct TransportFaults {
  // The whole receive block for a command (length field included), instead of
  // the card's answer; nothing lets the card answer.
  std::function<std::optional<Bytes>(const Bytes& command)> receive_block;
  // SCSI status of the receive command (2: CHECK CONDITION).
  std::uint8_t receive_status = 0;
  // The disk vanishes after this many SCSI commands: every later request
  // fails as on a pulled-out device (ENODEV).
  std::optional<std::size_t> vanish_after_commands;
};

struct SimulatedKey {
  std::string vendor = "LGUSB";  // INQUIRY vendor identification (padded to 8)
  std::string product = "VLM KEY";
  SimulatedCard card;
  TransportFaults faults;
};

// One command/response pair as a key disk saw it.
struct RecordedExchange {
  std::string disk;           // "sdb"
  std::uint64_t session = 0;  // one per opening of the device node
  Bytes command;              // the APDU
  Bytes response;             // data and status word as the card answered
};

class LgKeySimulator {
 public:
  // False when this process does not run under the umockdev preload.
  static bool Available();
  // Starts this program again under the preload when it is not loaded yet
  // (programs run by hand, such as benchmarks); returns only when it is
  // loaded already or the program cannot be started again.
  static void ReexecUnderPreload(char** argv);

  LgKeySimulator();
  ~LgKeySimulator();
  LgKeySimulator(const LgKeySimulator&) = delete;
  LgKeySimulator& operator=(const LgKeySimulator&) = delete;

  // Adds a USB disk named `disk` ("sdb") holding the key.
  void AddKey(const std::string& disk, SimulatedKey key);
  // Adds a USB disk of another maker.
  void AddUsbDisk(const std::string& disk, const std::string& vendor = "SanDisk",
                  const std::string& product = "Cruzer Blade");
  // Adds a disk on the SATA controller (no USB in its device chain).
  void AddInternalDisk(const std::string& disk);
  // Pulls a disk out: its sysfs entries and node go.
  void RemoveDisk(const std::string& disk);
  // Changes a key in place.
  void ChangeKey(const std::string& disk, const std::function<void(SimulatedKey&)>& change);
  // Every key disk sleeps this long before answering a SCSI command.
  void SetAnswerDelay(std::chrono::microseconds delay);

  std::vector<RecordedExchange> Exchanges() const;
  // SCSI commands answered by all disks (INQUIRY and the vendor commands).
  std::size_t ScsiCommandCount() const;
  void ClearRecords();

  struct State;

 private:
  SimulatedDisks& disks() const;

  std::unique_ptr<State> state_;
};

// A DER X.509 certificate made with OpenSSL for the tests: self-signed by a
// fresh key, with the given common name, serial number and validity end
// ("YYYYMMDDHHMMSSZ").
Bytes MakeTestCertificate(const std::string& common_name, long serial,
                          const std::string& not_after = "20301231200000Z");

}  // namespace Zerapet::Testing
