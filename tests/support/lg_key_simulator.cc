#include "tests/support/lg_key_simulator.h"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <scsi/sg.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace Zerapet::Testing {
namespace {

constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kSendCommand = 0xE2;
constexpr std::uint8_t kReceiveCommand = 0xE1;
constexpr std::uint8_t kCheckCondition = 0x02;
constexpr std::size_t kReceiveBlockLength = 1024;

struct DataUnref {
  void operator()(UMockdevIoctlData* data) const { g_object_unref(data); }
};
using DataPtr = std::unique_ptr<UMockdevIoctlData, DataUnref>;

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
  std::string sysfs_path;
  DiskKind kind = DiskKind::kOtherUsb;
  std::string vendor;
  std::string product;
  SimulatedKey key;
  UMockdevIoctlBase* handler = nullptr;
  std::size_t commands = 0;
  std::map<UMockdevIoctlClient*, std::uint64_t> sessions;
  std::map<std::uint64_t, CardSession> card_sessions;
  std::map<std::uint64_t, Bytes> pending;  // sent command per session
  struct LgKeySimulator::State* owner = nullptr;
};

}  // namespace

struct LgKeySimulator::State {
  UMockdevTestbed* testbed = nullptr;
  mutable std::mutex mutex;
  std::map<std::string, std::unique_ptr<Disk>> disks;
  std::vector<RecordedExchange> exchanges;
  std::size_t scsi_commands = 0;
  std::uint64_t next_session = 1;
  std::uint64_t next_bus = 1;
  std::chrono::microseconds delay{0};
};

namespace {

std::uint64_t SessionOf(Disk& disk, UMockdevIoctlClient* client) {
  auto& state = *disk.owner;
  auto found = disk.sessions.find(client);
  if (found != disk.sessions.end()) return found->second;
  const std::uint64_t session = state.next_session++;
  disk.sessions[client] = session;
  return session;
}

// umockdev may hand a new opening of the node a client object it used
// before (and does not report closings): each connection starts a session.
void OnClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user_data) {
  auto& disk = *static_cast<Disk*>(user_data);
  std::lock_guard lock(disk.owner->mutex);
  const auto found = disk.sessions.find(client);
  if (found == disk.sessions.end()) return;
  disk.card_sessions.erase(found->second);
  disk.pending.erase(found->second);
  disk.sessions.erase(found);
}

// Fills the data-in buffer; answers the bytes moved.
std::size_t FillIn(UMockdevIoctlData* buffer, const Bytes& bytes) {
  const std::size_t room = buffer == nullptr ? 0 : static_cast<std::size_t>(buffer->data_len);
  const std::size_t moved = std::min(room, bytes.size());
  if (moved > 0) std::copy_n(bytes.begin(), moved, buffer->data);
  return moved;
}

// Answers one SG_IO request of `disk`; the header is completed by the caller.
// Answers false for a request that fails as on a vanished device.
bool Answer(Disk& disk, std::uint64_t session, sg_io_hdr_t& header, const Bytes& cdb,
            UMockdevIoctlData* data) {
  auto& state = *disk.owner;
  ++state.scsi_commands;
  ++disk.commands;
  if (disk.key.faults.vanish_after_commands &&
      disk.commands > *disk.key.faults.vanish_after_commands) {
    return false;
  }
  header.status = 0;
  header.resid = 0;
  const std::size_t wanted = header.dxfer_len;
  const auto set_moved = [&header, wanted](std::size_t moved) {
    header.resid = static_cast<int>(wanted - moved);
  };
  if (cdb.empty()) return false;
  if (cdb[0] == kInquiry) {
    const Bytes inquiry = disk.kind == DiskKind::kKey
                              ? InquiryData(disk.key.vendor, disk.key.product)
                              : InquiryData(disk.vendor, disk.product);
    set_moved(FillIn(data, inquiry));
    return true;
  }
  if (disk.kind != DiskKind::kKey) {
    header.status = kCheckCondition;
    set_moved(0);
    return true;
  }
  if (cdb[0] == kSendCommand && data != nullptr) {
    disk.pending[session] = Bytes(data->data, data->data + data->data_len);
    return true;
  }
  if (cdb[0] == kReceiveCommand) {
    if (disk.key.faults.receive_status != 0) {
      header.status = disk.key.faults.receive_status;
      set_moved(0);
      return true;
    }
    const Bytes command = disk.pending[session];
    disk.pending.erase(session);
    Bytes block;
    Bytes response;
    std::optional<Bytes> raw;
    if (disk.key.faults.receive_block) raw = disk.key.faults.receive_block(command);
    if (raw) {
      block = *raw;
    } else {
      response = AnswerCommand(disk.key.card, disk.card_sessions[session], command);
      block = {static_cast<std::uint8_t>(response.size() >> 8),
               static_cast<std::uint8_t>(response.size() & 0xFF)};
      block.insert(block.end(), response.begin(), response.end());
    }
    state.exchanges.push_back({disk.name, session, command, raw ? *raw : response});
    set_moved(FillIn(data, block));
    return true;
  }
  header.status = kCheckCondition;
  set_moved(0);
  return true;
}

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user_data) {
  auto& disk = *static_cast<Disk*>(user_data);
  if (umockdev_ioctl_client_get_request(client) != SG_IO) {
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return TRUE;
  }
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  DataPtr header_data(umockdev_ioctl_data_resolve(arg, 0, sizeof(sg_io_hdr_t), nullptr));
  if (!header_data) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return TRUE;
  }
  sg_io_hdr_t header{};
  std::memcpy(&header, header_data->data, sizeof(header));
  DataPtr cdb_data(umockdev_ioctl_data_resolve(header_data.get(), offsetof(sg_io_hdr_t, cmdp),
                                               header.cmd_len, nullptr));
  DataPtr buffer;
  if (header.dxfer_len > 0 && header.dxfer_direction != SG_DXFER_NONE) {
    buffer.reset(umockdev_ioctl_data_resolve(header_data.get(), offsetof(sg_io_hdr_t, dxferp),
                                             header.dxfer_len, nullptr));
  }
  const Bytes cdb = cdb_data ? Bytes(cdb_data->data, cdb_data->data + cdb_data->data_len) : Bytes{};

  std::chrono::microseconds delay{0};
  bool answered = false;
  {
    std::lock_guard lock(disk.owner->mutex);
    delay = disk.owner->delay;
    const std::uint64_t session = SessionOf(disk, client);
    answered = Answer(disk, session, header, cdb, buffer.get());
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  if (!answered) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }
  header.host_status = 0;
  header.driver_status = 0;
  header.sb_len_wr = 0;
  // Only the fields the device sets go back; the pointers stay the client's.
  auto* out = reinterpret_cast<sg_io_hdr_t*>(header_data->data);
  out->status = header.status;
  out->masked_status = static_cast<unsigned char>(header.status >> 1);
  out->resid = header.resid;
  out->host_status = 0;
  out->driver_status = 0;
  out->sb_len_wr = 0;
  out->info = header.status == 0 ? 0 : SG_INFO_CHECK;
  umockdev_ioctl_client_complete(client, 0, 0);
  return TRUE;
}

std::string UsbDiskRecords(const std::string& disk, std::uint64_t bus) {
  const std::string port = "1-" + std::to_string(bus);
  const std::string host = std::to_string(bus + 5);
  const std::string usb = "/devices/pci0000:00/0000:00:14.0/usb1/" + port;
  const std::string interface = usb + "/" + port + ":1.0";
  const std::string scsi =
      interface + "/host" + host + "/target" + host + ":0:0/" + host + ":0:0:0";
  return "P: " + scsi + "/block/" + disk + "\nN: " + disk +
         "\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\nE: DEVNAME=/dev/" + disk +
         "\nA: dev=8:" + std::to_string(16 * bus) + "\n\nP: " + scsi +
         "\nE: SUBSYSTEM=scsi\nE: DEVTYPE=scsi_device\n\nP: " + interface +
         "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceClass=08\n\nP: " + usb +
         "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nA: idVendor=1d99\nA: idProduct=0001\n";
}

std::string InternalDiskRecords(const std::string& disk, std::uint64_t bus) {
  const std::string host = std::to_string(bus + 5);
  const std::string scsi = "/devices/pci0000:00/0000:00:1f.2/ata" + std::to_string(bus) + "/host" +
                           host + "/target" + host + ":0:0/" + host + ":0:0:0";
  return "P: " + scsi + "/block/" + disk + "\nN: " + disk +
         "\nE: SUBSYSTEM=block\nE: DEVTYPE=disk\nE: DEVNAME=/dev/" + disk +
         "\nA: dev=8:" + std::to_string(16 * bus) + "\n\nP: " + scsi +
         "\nE: SUBSYSTEM=scsi\nE: DEVTYPE=scsi_device\n";
}

}  // namespace

// umockdev_in_mock_environment() caches its answer at the first call, which
// changes how a later test bed sends events: look at the preload instead.
bool LgKeySimulator::Available() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

void LgKeySimulator::ReexecUnderPreload(char** argv) {
  if (Available()) return;
  const char* preload = std::getenv("LD_PRELOAD");
  std::string value = "libumockdev-preload.so.0";
  if (preload != nullptr && *preload != '\0') value += std::string(":") + preload;
  setenv("LD_PRELOAD", value.c_str(), 1);
  execv("/proc/self/exe", argv);
}

LgKeySimulator::LgKeySimulator() : state_(std::make_unique<State>()) {
  state_->testbed = umockdev_testbed_new();
  if (state_->testbed == nullptr) throw std::runtime_error("umockdev test bed not available");
}

LgKeySimulator::~LgKeySimulator() {
  for (auto& [name, disk] : state_->disks) {
    if (disk->handler != nullptr) {
      umockdev_testbed_detach_ioctl(state_->testbed, ("/dev/" + name).c_str(), nullptr);
      g_object_unref(disk->handler);
    }
  }
  g_object_unref(state_->testbed);
}

namespace {

void AddDisk(LgKeySimulator::State& state, std::unique_ptr<Disk> disk, bool usb) {
  std::uint64_t bus = 0;
  {
    std::lock_guard lock(state.mutex);
    bus = state.next_bus++;
  }
  const std::string records =
      usb ? UsbDiskRecords(disk->name, bus) : InternalDiskRecords(disk->name, bus);
  disk->sysfs_path = "/sys" + records.substr(3, records.find('\n') - 3);
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(state.testbed, records.c_str(), &error)) {
    const std::string message = error != nullptr ? error->message : "unknown";
    g_clear_error(&error);
    throw std::runtime_error("cannot add disk: " + message);
  }
  disk->owner = &state;
  disk->handler = umockdev_ioctl_base_new();
  g_signal_connect(disk->handler, "handle-ioctl", G_CALLBACK(OnIoctl), disk.get());
  g_signal_connect(disk->handler, "client-connected", G_CALLBACK(OnClientConnected), disk.get());
  if (!umockdev_testbed_attach_ioctl(state.testbed, ("/dev/" + disk->name).c_str(), disk->handler,
                                     &error)) {
    const std::string message = error != nullptr ? error->message : "unknown";
    g_clear_error(&error);
    throw std::runtime_error("cannot attach the SCSI handler: " + message);
  }
  std::lock_guard lock(state.mutex);
  state.disks[disk->name] = std::move(disk);
}

}  // namespace

void LgKeySimulator::AddKey(const std::string& disk, SimulatedKey key) {
  auto entry = std::make_unique<Disk>();
  entry->name = disk;
  entry->kind = DiskKind::kKey;
  entry->key = std::move(key);
  AddDisk(*state_, std::move(entry), true);
}

void LgKeySimulator::AddUsbDisk(const std::string& disk, const std::string& vendor,
                                const std::string& product) {
  auto entry = std::make_unique<Disk>();
  entry->name = disk;
  entry->vendor = vendor;
  entry->product = product;
  AddDisk(*state_, std::move(entry), true);
}

void LgKeySimulator::AddInternalDisk(const std::string& disk) {
  auto entry = std::make_unique<Disk>();
  entry->name = disk;
  entry->kind = DiskKind::kInternal;
  entry->vendor = "ATA";
  entry->product = "WDC WD10EZEX";
  AddDisk(*state_, std::move(entry), false);
}

void LgKeySimulator::RemoveDisk(const std::string& disk) {
  std::unique_ptr<Disk> removed;
  {
    std::lock_guard lock(state_->mutex);
    auto found = state_->disks.find(disk);
    if (found == state_->disks.end()) return;
    removed = std::move(found->second);
    state_->disks.erase(found);
  }
  umockdev_testbed_detach_ioctl(state_->testbed, ("/dev/" + disk).c_str(), nullptr);
  umockdev_testbed_remove_device(state_->testbed, removed->sysfs_path.c_str());
  g_object_unref(removed->handler);
}

void LgKeySimulator::ChangeKey(const std::string& disk,
                               const std::function<void(SimulatedKey&)>& change) {
  std::lock_guard lock(state_->mutex);
  change(state_->disks.at(disk)->key);
}

void LgKeySimulator::SetAnswerDelay(std::chrono::microseconds delay) {
  std::lock_guard lock(state_->mutex);
  state_->delay = delay;
}

std::vector<RecordedExchange> LgKeySimulator::Exchanges() const {
  std::lock_guard lock(state_->mutex);
  return state_->exchanges;
}

std::size_t LgKeySimulator::ScsiCommandCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->scsi_commands;
}

void LgKeySimulator::ClearRecords() {
  std::lock_guard lock(state_->mutex);
  state_->exchanges.clear();
  state_->scsi_commands = 0;
}

namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

}  // namespace

Bytes MakeTestCertificate(const std::string& common_name, long serial,
                          const std::string& not_after) {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, X509Free> certificate(X509_new());
  if (!key || !certificate) throw std::runtime_error("OpenSSL failed");
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  X509_set_issuer_name(certificate.get(), name);
  ASN1_TIME_set_string(X509_getm_notBefore(certificate.get()), "20200101000000Z");
  ASN1_TIME_set_string(X509_getm_notAfter(certificate.get()), not_after.c_str());
  X509_set_pubkey(certificate.get(), key.get());
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) {
    throw std::runtime_error("cannot sign the test certificate");
  }
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate.get(), &der);
  if (length <= 0) throw std::runtime_error("cannot encode the test certificate");
  Bytes bytes(der, der + length);
  OPENSSL_free(der);
  return bytes;
}

}  // namespace Zerapet::Testing
