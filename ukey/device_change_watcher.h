// The device-change watcher: hands every USB device event to a list of
// callbacks, each once, in the order they were registered. The events come
// on the message loop of the thread that made the watcher (the UI thread).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/devices/usb_monitor.h"

namespace Zerapet::UKey {

// A callback takes the event; it returns nothing.
using DeviceChangeCallback = std::function<void(const Platform::UsbDeviceEvent& event)>;

class DeviceChangeWatcher {
 public:
  // Starts watching on the calling thread's message loop. When udev's
  // monitor cannot be set up the watcher still takes callbacks but receives
  // nothing (receiving() is false).
  DeviceChangeWatcher();
  DeviceChangeWatcher(const DeviceChangeWatcher&) = delete;
  DeviceChangeWatcher& operator=(const DeviceChangeWatcher&) = delete;

  // Any thread. A callback added while an event is being delivered receives
  // the events after it.
  void Add(DeviceChangeCallback callback);
  bool receiving() const { return monitor_ != nullptr; }

 private:
  void Deliver(const Platform::UsbDeviceEvent& event);

  std::mutex mutex_;
  std::vector<std::shared_ptr<const DeviceChangeCallback>> callbacks_;
  std::unique_ptr<Platform::UsbMonitor> monitor_;
};

// Registers `callback` with the process's watcher, made on first use on the
// calling thread and kept until the process ends. Answers false when that
// watcher receives nothing (no udev monitor).
bool AddDeviceChangeCallback(DeviceChangeCallback callback);

}  // namespace Zerapet::UKey
