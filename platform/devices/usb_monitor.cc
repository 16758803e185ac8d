// UsbMonitor on libudev's netlink monitor, watched by a GLib source on the
// creating thread's main context (the one its MessageLoop iterates).
#include "platform/devices/usb_monitor.h"

#include <glib-unix.h>
#include <glib.h>
#include <libudev.h>

#include <vector>

#include "platform/devices/usb_product.h"

namespace Zerapet::Platform {
namespace {

// A receive buffer large enough for a burst of events (libudev forces it
// when the process may, and otherwise takes what the system allows).
constexpr int kReceiveBufferBytes = 16 * 1024 * 1024;

struct UdevUnref {
  void operator()(udev* handle) const { udev_unref(handle); }
};
struct MonitorUnref {
  void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
};
struct DeviceUnref {
  void operator()(udev_device* device) const { udev_device_unref(device); }
};
struct SourceDestroy {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};

void ParseProduct(const char* text, UsbDeviceEvent& event) {
  if (text == nullptr) return;
  const auto ids = ParseUsbProduct(text);
  if (!ids) return;
  event.has_ids = true;
  event.vendor = ids->vendor;
  event.product = ids->product;
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

class UdevUsbMonitor final : public UsbMonitor {
 public:
  UdevUsbMonitor(std::unique_ptr<udev, UdevUnref> context,
                 std::unique_ptr<udev_monitor, MonitorUnref> monitor, Callback callback)
      : context_(std::move(context)), monitor_(std::move(monitor)), callback_(std::move(callback)) {
    GMainContext* loop_context = g_main_context_ref_thread_default();
    source_.reset(g_unix_fd_source_new(udev_monitor_get_fd(monitor_.get()),
                                       static_cast<GIOCondition>(G_IO_IN | G_IO_ERR | G_IO_HUP)));
    // A unix-fd source calls its callback as GUnixFDSourceFunc.
    GUnixFDSourceFunc on_ready = &UdevUsbMonitor::OnReady;
    g_source_set_callback(source_.get(),
                          reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(on_ready)),
                          this, nullptr);
    g_source_attach(source_.get(), loop_context);
    g_main_context_unref(loop_context);
  }

 private:
  static gboolean OnReady(gint /*fd*/, GIOCondition condition, gpointer data) {
    auto* self = static_cast<UdevUsbMonitor*>(data);
    // Everything waiting is taken now: a burst costs one wake-up, and no
    // event waits for the next one.
    std::vector<UsbDeviceEvent> events;
    while (std::unique_ptr<udev_device, DeviceUnref> device{
        udev_monitor_receive_device(self->monitor_.get())}) {
      UsbDeviceEvent event;
      event.action = Text(udev_device_get_action(device.get()));
      event.sys_path = Text(udev_device_get_syspath(device.get()));
      event.dev_type = Text(udev_device_get_devtype(device.get()));
      ParseProduct(udev_device_get_property_value(device.get(), "PRODUCT"), event);
      events.push_back(std::move(event));
    }
    for (const auto& event : events) self->callback_(event);
    // A broken socket would wake the loop for ever: stop watching it.
    if ((condition & (G_IO_ERR | G_IO_HUP)) != 0) return G_SOURCE_REMOVE;
    return G_SOURCE_CONTINUE;
  }

  std::unique_ptr<udev, UdevUnref> context_;
  std::unique_ptr<udev_monitor, MonitorUnref> monitor_;
  Callback callback_;
  std::unique_ptr<GSource, SourceDestroy> source_;
};

}  // namespace

std::unique_ptr<UsbMonitor> UsbMonitor::Start(Callback callback) {
  std::unique_ptr<udev, UdevUnref> context(udev_new());
  if (!context) return nullptr;
  std::unique_ptr<udev_monitor, MonitorUnref> monitor(
      udev_monitor_new_from_netlink(context.get(), "udev"));
  if (!monitor) return nullptr;
  if (udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "usb", nullptr) < 0) {
    return nullptr;
  }
  udev_monitor_set_receive_buffer_size(monitor.get(), kReceiveBufferBytes);
  if (udev_monitor_enable_receiving(monitor.get()) < 0) return nullptr;
  return std::make_unique<UdevUsbMonitor>(std::move(context), std::move(monitor),
                                          std::move(callback));
}

}  // namespace Zerapet::Platform
