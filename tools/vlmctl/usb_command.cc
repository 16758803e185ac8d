// vlmctl usb list: the USB tree as the key scan walks it, one device a
// line, indented below its hub:
//   usb1 1d6b:0002 hub (controller 0000:00:14.0)
//     1-2 096e:0a12
// vlmctl usb watch [--config FILE] [--key TYPE=IDS]...: one line per udev
// event of a USB device, as the key watcher receives it, and what the key
// adapters report to the page after each plug or pull-out, until
// interrupted:
//   add 1-2 096e:0a12 usb_device
//   onKeyPlugged("wdc_key")
// The adapters learn their identifiers from the key items of a
// configuration document, as "get_config" hands them over, and from --key
// ("wdc_key=096e0201|096e0304"); keys attached at the start are reported at
// once, as the re-check at the end of "get_config" reports them.
#include <array>
#include <cstdio>
#include <ostream>
#include <string>

#include "common/error_codes.h"
#include "common/utf.h"
#include "engine/config_document.h"
#include "platform/devices/usb_tree.h"
#include "platform/file_io.h"
#include "platform/interrupt_signal.h"
#include "platform/message_loop.h"
#include "tools/vlmctl/vlmctl_context.h"
#include "ukey/device_change_watcher.h"
#include "ukey/key_adapters.h"
#include "ukey/key_presence.h"

namespace Zerapet::Vlmctl {
namespace {

constexpr const char* kUsbUsage =
    "usage: vlmctl usb list | usb watch [--config FILE] [--key TYPE=IDS]...\n";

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

// The re-check's page calls, printed as the page would receive them.
class PrintingKeyPage final : public UKey::IKeyPresencePage {
 public:
  explicit PrintingKeyPage(std::ostream& out) : out_(out) {}
  void OnKeyPlugged(std::u16string_view key_type) override {
    out_ << "onKeyPlugged(\"" << Utf16ToUtf8(key_type) << "\")" << std::endl;
  }
  void OnKeyUnplugged() override { out_ << "onKeyUnplugged()" << std::endl; }

 private:
  std::ostream& out_;
};

// The key items of the document in FILE hand their identifiers over.
bool AddConfiguredKeys(Context& context, const std::string& file, UKey::KeyAdapters& adapters) {
  std::string text;
  if (Failed(Platform::ReadWholeFile(file, Platform::file_attribute::kNormal, text))) {
    context.err() << "vlmctl usb watch: cannot read " << file << "\n";
    return false;
  }
  Assistant::ClearConfigDocument();
  if (!Assistant::ParseConfigDocument(text)) {
    context.err() << "vlmctl usb watch: " << file << " is not a configuration document\n";
    return false;
  }
  for (std::size_t i = 0; i < Assistant::GetItemCount(); ++i) {
    const Assistant::CheckItem* item = Assistant::GetItemAt(i);
    if (item == nullptr || item->GetAttribute("cls") != "key") continue;
    adapters.AddKeyIds(item->GetAttribute("type"), item->GetAttribute("keyid"));
  }
  return true;
}

// The options of "usb watch" fill the adapters; false after saying why.
bool ConfigureKeys(Context& context, Arguments options, UKey::KeyAdapters& adapters) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string& option = options[i];
    const bool has_value = i + 1 < options.size();
    if (option == "--config" && has_value) {
      if (!AddConfiguredKeys(context, options[++i], adapters)) return false;
    } else if (option == "--key" && has_value && options[i + 1].find('=') != std::string::npos) {
      const std::string& key = options[++i];
      const auto equals = key.find('=');
      adapters.AddKeyIds(key.substr(0, equals), key.substr(equals + 1));
    } else {
      context.err() << kUsbUsage;
      return false;
    }
  }
  return true;
}

int WatchUsb(Context& context, Arguments options) {
  UKey::KeyAdapters adapters;
  if (!ConfigureKeys(context, options, adapters)) return 2;
  auto& loop = Platform::MessageLoop::Current();
  UKey::DeviceChangeWatcher watcher;
  if (!watcher.receiving()) {
    context.err() << "vlmctl usb watch: udev's device events cannot be received\n";
    return 1;
  }
  PrintingKeyPage page(context.out());
  adapters.BindLibraries();
  UKey::RecheckKeyPresence(adapters, &page);
  UKey::KeyPresenceWatch key_watch([&] { return UKey::RecheckKeyPresence(adapters, &page); });
  watcher.Add([&](const Platform::UsbDeviceEvent& event) {
    const auto slash = event.sys_path.rfind('/');
    context.out() << event.action << ' '
                  << (slash == std::string::npos ? event.sys_path
                                                 : event.sys_path.substr(slash + 1))
                  << ' ' << Ids(event.has_ids, event.vendor, event.product) << ' '
                  << (event.dev_type.empty() ? "-" : event.dev_type) << std::endl;
    key_watch.OnDeviceChange();
  });
  Platform::QuitOnInterrupt(loop, 0);
  context.err() << "watching USB devices; Ctrl+C ends" << std::endl;
  return loop.Run();
}

}  // namespace

int RunUsbCommand(Context& context, Arguments args) {
  if (args.size() == 1 && args[0] == "list") return ListUsb(context);
  if (!args.empty() && args[0] == "watch") return WatchUsb(context, args.subspan(1));
  context.err() << kUsbUsage;
  return 2;
}

}  // namespace Zerapet::Vlmctl
