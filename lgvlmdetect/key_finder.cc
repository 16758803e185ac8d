/*
 * Opens each USB disk in turn, asks under its device mutex whether it is a key, and reads the ID.
 * Listing and searching share this walk and differ in what their visitor does and when it stops.
 * An operation first searches for the path, then opens the disk again and holds the mutex while it
 * runs.
 */
#include "lgvlmdetect/key_finder.h"

#include <new>

#include "lgvlmdetect/key_commands.h"
#include "lgvlmdetect/key_id.h"
#include "lgvlmdetect/key_result.h"
#include "lgvlmdetect/scsi_key_channel.h"
#include "platform/devices/scsi_pass_through.h"
#include "platform/devices/usb_disks.h"
#include "platform/file_lock.h"

namespace Zerapet::LgVlmDetect {
namespace {

std::unique_ptr<Platform::NamedFileLock> OpenDeviceMutex(const std::string& path) {
  const std::string name = DeviceMutexName(path);
  // An empty name means the digest failed. Returning null keeps two devices from sharing one
  // nameless lock.
  if (name.empty()) return nullptr;
  return Platform::NamedFileLock::Open(name);
}

// Walks the USB disks; `visit` gets each key's path and ID (read under the
// device mutex) and answers true to end the walk.
void WalkKeys(const std::function<bool(const std::string& path, const std::string& id)>& visit) {
  for (const std::string& path : Platform::ListUsbDisks()) {
    auto disk = Platform::ScsiDisk::Open(path);
    if (!disk) continue;
    auto mutex = OpenDeviceMutex(path);
    if (!mutex) continue;
    std::string id;
    {
      const Platform::ScopedFileLock held(*mutex);
      if (!held.held()) continue;
      ScsiKeyChannel channel(*disk);
      if (!channel.IsVendorKey() || ReadKeyId(channel, id) != kKeyOk) continue;
    }
    if (visit(path, id)) return;
  }
}

}  // namespace

int EnumerateKeyIds(std::vector<std::string>& ids) {
  ids.clear();
  try {
    std::vector<std::string> found;
    WalkKeys([&found](const std::string&, const std::string& id) {
      found.push_back(id);
      return false;
    });
    ids = std::move(found);
    return kKeyOk;
  } catch (const std::bad_alloc&) {
    return kKeyResourceFailure;
  }
}

int FindKeyPath(std::string_view key_id, std::string& path) {
  path.clear();
  try {
    // Stays as the answer when the walk ends without a match.
    int result = kKeyDeviceFailure;
    WalkKeys([&](const std::string& candidate, const std::string& id) {
      if (!SameKeyId(id, key_id)) return false;
      path = candidate;
      result = kKeyOk;
      return true;
    });
    return result;
  } catch (const std::bad_alloc&) {
    return kKeyResourceFailure;
  }
}

int RunKeyOperation(std::string_view key_id, const KeyOperation& operation) {
  std::string path;
  if (const int result = FindKeyPath(key_id, path); result != kKeyOk) return result;
  auto disk = Platform::ScsiDisk::Open(path);
  if (!disk) return kKeyDeviceFailure;
  auto mutex = OpenDeviceMutex(path);
  if (!mutex) return kKeyResourceFailure;
  // The search has released the mutex, so it is taken anew here. Declared after `mutex` and
  // `disk`, the lock is released before either is destroyed.
  const Platform::ScopedFileLock held(*mutex);
  if (!held.held()) return kKeyResourceFailure;
  ScsiKeyChannel channel(*disk);
  return operation(channel, key_id);
}

}  // namespace Zerapet::LgVlmDetect
