/*
 * Puts the simulated disks on a umockdev test bed and makes certificates for them. Adding a disk
 * first stores it in SimulatedDisks, then AddNode creates its sysfs chain and block node with an
 * ioctl handler. An SG_IO request arrives in OnIoctl, which fetches the client's header, command
 * and buffer, finds the session, runs SimulatedDisks::Execute and writes the status fields back.
 * The state's mutex guards the nodes and their sessions; SimulatedDisks has a lock of its own,
 * which may be taken while the state's mutex is held but not the other way round.
 */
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
#include <span>
#include <stdexcept>
#include <thread>

#include "tests/support/lg_key_disks.h"

namespace Zerapet::Testing {
namespace {

// Drops the reference that resolving ioctl data returns, so that each early return in OnIoctl
// releases what it fetched.
struct DataUnref {
  void operator()(UMockdevIoctlData* data) const { g_object_unref(data); }
};
using DataPtr = std::unique_ptr<UMockdevIoctlData, DataUnref>;

// The block node of one disk: its sysfs entry and SG_IO handler.
struct Node {
  std::string name;
  // Kept because taking the device off the test bed needs this path again.
  std::string sysfs_path;
  // An owned reference, released by RemoveDisk or the simulator's destructor.
  UMockdevIoctlBase* handler = nullptr;
  std::map<UMockdevIoctlClient*, std::uint64_t> sessions;  // guarded by the state's mutex
  // Not owned: the state holds the node and outlives it.
  struct LgKeySimulator::State* owner = nullptr;
};

}  // namespace

struct LgKeySimulator::State {
  // Has its own lock, so it is used without the mutex below.
  SimulatedDisks disks;
  UMockdevTestbed* testbed = nullptr;
  std::mutex mutex;  // guards what follows
  // Held by pointer because the signal handlers keep the address of a Node, which must not move
  // when the map changes.
  std::map<std::string, std::unique_ptr<Node>> nodes;
  // Numbers are not reused, so a disk added again under its old name gets a new port, host and
  // device number.
  std::uint64_t next_bus = 1;
};

SimulatedDisks& LgKeySimulator::disks() const { return state_->disks; }

namespace {

// Gives the client's session, starting one at its first SG_IO request. Lookup and insertion share
// one lock, so two requests cannot start two sessions for the same client.
std::uint64_t SessionOf(Node& node, UMockdevIoctlClient* client) {
  auto& state = *node.owner;
  const std::lock_guard lock(state.mutex);
  const auto found = node.sessions.find(client);
  if (found != node.sessions.end()) return found->second;
  const std::uint64_t session = state.disks.NewSession();
  node.sessions[client] = session;
  return session;
}

// umockdev may hand a new opening of the node a client object it used
// before (and does not report closings): each connection starts a session.
void OnClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user_data) {
  auto& node = *static_cast<Node*>(user_data);
  auto& state = *node.owner;
  const std::lock_guard lock(state.mutex);
  const auto found = node.sessions.find(client);
  if (found == node.sessions.end()) return;
  // Only forgets the old session; SessionOf hands out a new number at the next request. Without
  // this, a new opening would inherit the file selected by the previous one.
  state.disks.EndSession(node.name, found->second);
  node.sessions.erase(found);
}

// A view, not a copy: the data object must stay alive while the span is in use. A length of zero
// or less gives an empty span.
std::span<std::uint8_t> BytesOf(const UMockdevIoctlData& data) {
  return {data.data, data.data_len > 0 ? static_cast<std::size_t>(data.data_len) : 0};
}

Platform::ScsiDataDirection DirectionOf(int sg_direction) {
  switch (sg_direction) {
    case SG_DXFER_TO_DEV:
      return Platform::ScsiDataDirection::kToDevice;
    case SG_DXFER_FROM_DEV:
    // The two-way direction also ends with data going to the client, so it counts as a read.
    case SG_DXFER_TO_FROM_DEV:
      return Platform::ScsiDataDirection::kFromDevice;
    default:
      return Platform::ScsiDataDirection::kNone;
  }
}

// Serves one ioctl. Every path completes the client exactly once and returns TRUE to mark the
// request as handled.
gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer user_data) {
  auto& node = *static_cast<Node*>(user_data);
  if (umockdev_ioctl_client_get_request(client) != SG_IO) {
    // ENOTTY is the usual error for an ioctl that a device does not know.
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return TRUE;
  }
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  // The ioctl argument is a pointer into the client's memory; resolving follows it and fetches the
  // header found there.
  DataPtr header_data(umockdev_ioctl_data_resolve(arg, 0, sizeof(sg_io_hdr_t), nullptr));
  if (!header_data) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return TRUE;
  }
  sg_io_hdr_t header{};
  std::memcpy(&header, header_data->data, sizeof(header));
  // The header holds further client pointers, each resolved at its own offset. If the command
  // cannot be fetched, the CDB stays empty and Answer reports the request as not delivered, which
  // ends in ENODEV.
  DataPtr cdb_data(umockdev_ioctl_data_resolve(header_data.get(), offsetof(sg_io_hdr_t, cmdp),
                                               header.cmd_len, nullptr));
  DataPtr buffer;
  if (header.dxfer_len > 0 && header.dxfer_direction != SG_DXFER_NONE) {
    buffer.reset(umockdev_ioctl_data_resolve(header_data.get(), offsetof(sg_io_hdr_t, dxferp),
                                             header.dxfer_len, nullptr));
  }
  Platform::ScsiRequest request;
  if (cdb_data) request.cdb = BytesOf(*cdb_data);
  if (buffer) {
    request.direction = DirectionOf(header.dxfer_direction);
    request.data = BytesOf(*buffer);
  }

  const std::uint64_t session = SessionOf(node, client);
  Platform::ScsiReply reply;
  const auto outcome = node.owner->disks.Execute(node.name, session, request, reply);
  // No lock is held during the sleep, so other threads can go on using the simulator.
  if (outcome.delay.count() > 0) std::this_thread::sleep_for(outcome.delay);
  if (!outcome.delivered) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return TRUE;
  }
  // Only the fields the device sets go back; the pointers stay the client's.
  auto* out = reinterpret_cast<sg_io_hdr_t*>(header_data->data);
  out->status = reply.status;
  // The older form of the status, shifted right by one: CHECK CONDITION 0x02 becomes 1.
  out->masked_status = static_cast<unsigned char>(reply.status >> 1);
  // The part of the buffer left unused: an INQUIRY with room for 255 bytes receives 96 and leaves
  // 159.
  out->resid = static_cast<int>(header.dxfer_len - reply.transferred);
  out->host_status = 0;
  out->driver_status = 0;
  // No sense data is written, not even with CHECK CONDITION.
  out->sb_len_wr = 0;
  out->info = reply.status == 0 ? 0 : SG_INFO_CHECK;
  umockdev_ioctl_client_complete(client, 0, 0);
  return TRUE;
}

// Describes the block node, its SCSI device, the USB interface and the USB device. All numbers
// come from the bus number: 1 gives port 1-1, host6 and device 8:16, while 2 gives 1-2, host7 and
// 8:32. The block device's path must stay on the first line, because AddNode cuts the sysfs path
// out of it.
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

// Like the USB records, but the chain goes up through an ATA port, so a search for a USB parent
// finds nothing.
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
  // Keeps libraries that were already preloaded, after umockdev's own.
  if (preload != nullptr && *preload != '\0') value += std::string(":") + preload;
  setenv("LD_PRELOAD", value.c_str(), 1);
  // /proc/self/exe names the running program whatever argv[0] or the working directory is. The new
  // process finds the preload in its environment, so it does not start itself again.
  execv("/proc/self/exe", argv);
}

LgKeySimulator::LgKeySimulator() : state_(std::make_unique<State>()) {
  state_->testbed = umockdev_testbed_new();
  if (state_->testbed == nullptr) throw std::runtime_error("umockdev test bed not available");
}

// Detaches each handler before releasing it, while the nodes its callbacks point to still exist;
// those go with the state afterwards. No lock is taken here, so no other member may still be
// running.
LgKeySimulator::~LgKeySimulator() {
  for (auto& [name, node] : state_->nodes) {
    umockdev_testbed_detach_ioctl(state_->testbed, ("/dev/" + name).c_str(), nullptr);
    g_object_unref(node->handler);
  }
  g_object_unref(state_->testbed);
}

namespace {

// Puts the block node `name` and its device chain (USB or SATA) on the test
// bed with a handler answering from the simulator's disks.
void AddNode(LgKeySimulator::State& state, const std::string& name, bool usb) {
  std::uint64_t bus = 0;
  {
    const std::lock_guard lock(state.mutex);
    bus = state.next_bus++;
  }
  const std::string records = usb ? UsbDiskRecords(name, bus) : InternalDiskRecords(name, bus);
  auto node = std::make_unique<Node>();
  node->name = name;
  // Cuts the path from the first record line, skipping the three characters of "P: ", which gives
  // /sys/devices/.../block/sdb.
  node->sysfs_path = "/sys" + records.substr(3, records.find('\n') - 3);
  node->owner = &state;
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(state.testbed, records.c_str(), &error)) {
    const std::string message = error != nullptr ? error->message : "unknown";
    g_clear_error(&error);
    throw std::runtime_error("cannot add disk: " + message);
  }
  node->handler = umockdev_ioctl_base_new();
  // The callbacks are connected before the handler is attached, so that no request reaches it
  // without them.
  g_signal_connect(node->handler, "handle-ioctl", G_CALLBACK(OnIoctl), node.get());
  g_signal_connect(node->handler, "client-connected", G_CALLBACK(OnClientConnected), node.get());
  if (!umockdev_testbed_attach_ioctl(state.testbed, ("/dev/" + name).c_str(), node->handler,
                                     &error)) {
    const std::string message = error != nullptr ? error->message : "unknown";
    g_clear_error(&error);
    g_object_unref(node->handler);
    throw std::runtime_error("cannot attach the SCSI handler: " + message);
  }
  const std::lock_guard lock(state.mutex);
  // Moving the pointer leaves the Node where it is, so the address given to the callbacks stays
  // valid.
  state.nodes[name] = std::move(node);
}

}  // namespace

void LgKeySimulator::AddKey(const std::string& disk, SimulatedKey key) {
  // The disk must be known before its node appears, or an early request would fail with ENODEV.
  state_->disks.AddKey(disk, std::move(key));
  AddNode(*state_, disk, true);
}

void LgKeySimulator::AddUsbDisk(const std::string& disk, const std::string& vendor,
                                const std::string& product) {
  state_->disks.AddOther(disk, vendor, product);
  AddNode(*state_, disk, true);
}

void LgKeySimulator::AddInternalDisk(const std::string& disk) {
  state_->disks.AddOther(disk, SimulatedDisks::kInternalVendor, SimulatedDisks::kInternalProduct);
  AddNode(*state_, disk, false);
}

void LgKeySimulator::RemoveDisk(const std::string& disk) {
  std::unique_ptr<Node> removed;
  {
    const std::lock_guard lock(state_->mutex);
    auto found = state_->nodes.find(disk);
    if (found == state_->nodes.end()) return;
    // Taking the node out under the lock makes a second removal of the same disk return early. The
    // node itself lives until the end of this function, after its handler is released.
    removed = std::move(found->second);
    state_->nodes.erase(found);
  }
  // Goes first, so that a request still arriving through the attached handler fails as on a
  // pulled-out device.
  state_->disks.Remove(disk);
  umockdev_testbed_detach_ioctl(state_->testbed, ("/dev/" + disk).c_str(), nullptr);
  umockdev_testbed_remove_device(state_->testbed, removed->sysfs_path.c_str());
  g_object_unref(removed->handler);
}

namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

}  // namespace

// Each call generates a new P-256 key, so two certificates made with the same arguments still
// differ in their bytes.
Bytes MakeTestCertificate(const std::string& common_name, long serial,
                          const std::string& not_after) {
  std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, X509Free> certificate(X509_new());
  if (!key || !certificate) throw std::runtime_error("OpenSSL failed");
  // The version field counts from zero: 2 means X.509 v3.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  // Using the subject as issuer, and signing below with the certificate's own key, makes it
  // self-signed.
  X509_set_issuer_name(certificate.get(), name);
  ASN1_TIME_set_string(X509_getm_notBefore(certificate.get()), "20200101000000Z");
  ASN1_TIME_set_string(X509_getm_notAfter(certificate.get()), not_after.c_str());
  X509_set_pubkey(certificate.get(), key.get());
  // Must come after all the fields are set, because the signature covers them.
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) {
    throw std::runtime_error("cannot sign the test certificate");
  }
  unsigned char* der = nullptr;
  // With a null pointer passed in, OpenSSL allocates the output buffer itself; it is copied below
  // and then released with OPENSSL_free.
  const int length = i2d_X509(certificate.get(), &der);
  if (length <= 0) throw std::runtime_error("cannot encode the test certificate");
  Bytes bytes(der, der + length);
  OPENSSL_free(der);
  return bytes;
}

}  // namespace Zerapet::Testing
