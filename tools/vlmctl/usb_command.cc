// vlmctl usb list: the USB tree as the key scan walks it, one device a
// line, indented below its hub:
//   usb1 1d6b:0002 hub (controller 0000:00:14.0)
//     1-2 096e:0a12
// vlmctl usb watch: one line per udev event of a USB device, as the key
// watcher receives it, until interrupted:
//   add 1-2 096e:0a12 usb_device
#include <array>
#include <cstdio>
#include <ostream>
#include <string>

#include "platform/devices/usb_tree.h"
#include "platform/interrupt_signal.h"
#include "platform/message_loop.h"
#include "tools/vlmctl/vlmctl_context.h"
#include "ukey/device_change_watcher.h"

namespace Zerapet::Vlmctl {
namespace {

constexpr const char* kUsbUsage = "usage: vlmctl usb list | usb watch\n";

std::string Ids(bool has_ids, std::uint16_t vendor, std::uint16_t product) {
  if (!has_ids) return "????:????";
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%04x:%04x", vendor, product);
  return text.data();
}

void PrintDevice(std::ostream& out, const Platform::UsbDeviceNode& node, int depth) {
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << node.name << ' '
      << Ids(node.has_ids, node.vendor, node.product);
  if (node.is_hub) out << " hub";
}

int ListUsb(Context& context) {
  const auto tree = Platform::ReadUsbTree();
  if (tree.empty()) context.out() << "no USB host controllers\n";
  for (const auto& controller : tree) {
    PrintDevice(context.out(), controller.root_hub, 0);
    context.out() << " (controller " << controller.controller << ")\n";
    // Depth first, ports in order: the order of the key scan.
    struct Pending {
      const Platform::UsbDeviceNode* node;
      int depth;
    };
    std::vector<Pending> pending;
    for (auto it = controller.root_hub.children.rbegin(); it != controller.root_hub.children.rend();
         ++it) {
      pending.push_back({&*it, 1});
    }
    while (!pending.empty()) {
      const Pending next = pending.back();
      pending.pop_back();
      PrintDevice(context.out(), *next.node, next.depth);
      context.out() << '\n';
      for (auto it = next.node->children.rbegin(); it != next.node->children.rend(); ++it) {
        pending.push_back({&*it, next.depth + 1});
      }
    }
  }
  return 0;
}

int WatchUsb(Context& context) {
  auto& loop = Platform::MessageLoop::Current();
  UKey::DeviceChangeWatcher watcher;
  if (!watcher.receiving()) {
    context.err() << "vlmctl usb watch: udev's device events cannot be received\n";
    return 1;
  }
  watcher.Add([&](const Platform::UsbDeviceEvent& event) {
    const auto slash = event.sys_path.rfind('/');
    context.out() << event.action << ' '
                  << (slash == std::string::npos ? event.sys_path
                                                 : event.sys_path.substr(slash + 1))
                  << ' ' << Ids(event.has_ids, event.vendor, event.product) << ' '
                  << (event.dev_type.empty() ? "-" : event.dev_type) << std::endl;
  });
  Platform::QuitOnInterrupt(loop, 0);
  context.err() << "watching USB devices; Ctrl+C ends" << std::endl;
  return loop.Run();
}

}  // namespace

int RunUsbCommand(Context& context, Arguments args) {
  if (args.size() == 1 && args[0] == "list") return ListUsb(context);
  if (args.size() == 1 && args[0] == "watch") return WatchUsb(context);
  context.err() << kUsbUsage;
  return 2;
}

}  // namespace Zerapet::Vlmctl
