#include "ukey/device_change_watcher.h"

#include <utility>

namespace Zerapet::UKey {

DeviceChangeWatcher::DeviceChangeWatcher()
    : monitor_(Platform::UsbMonitor::Start(
          [this](const Platform::UsbDeviceEvent& event) { Deliver(event); })) {}

void DeviceChangeWatcher::Add(DeviceChangeCallback callback) {
  std::lock_guard lock(mutex_);
  callbacks_.push_back(std::make_shared<const DeviceChangeCallback>(std::move(callback)));
}

void DeviceChangeWatcher::Deliver(const Platform::UsbDeviceEvent& event) {
  // The list as it is now, called outside the lock: a callback may add
  // another one.
  std::vector<std::shared_ptr<const DeviceChangeCallback>> callbacks;
  {
    std::lock_guard lock(mutex_);
    callbacks = callbacks_;
  }
  for (const auto& callback : callbacks) (*callback)(event);
}

bool AddDeviceChangeCallback(DeviceChangeCallback callback) {
  // One per process, never destroyed: its monitor stays with the loop of
  // the thread that made it until the process ends.
  static DeviceChangeWatcher* const watcher = new DeviceChangeWatcher();  // NOLINT
  watcher->Add(std::move(callback));
  return watcher->receiving();
}

}  // namespace Zerapet::UKey
