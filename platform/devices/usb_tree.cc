// The USB tree from sysfs. Root hubs are found under bus/usb/devices; the
// devices on a hub's ports are the hub's sub-folders named "<bus>-<port>"
// (below a root hub) or "<hub>.<port>" (below any other hub). A device's
// identifiers and class come from its raw device descriptor ("descriptors",
// one read), or from the text attributes when that file is missing or short.
#include "platform/devices/usb_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "platform/file_descriptor.h"

namespace Zerapet::Platform {
namespace {

constexpr std::size_t kDeviceDescriptorSize = 18;
constexpr std::uint8_t kDeviceDescriptorType = 1;
constexpr unsigned kHubClass = 9;
// USB allows five hubs in a chain below the root hub; a deeper tree is not
// real and is not followed further.
constexpr int kMaxHubDepth = 8;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
struct FreeDeleter {
  void operator()(char* text) const { std::free(text); }  // NOLINT: realpath's buffer
};

// Up to buffer.size() bytes from the start of a file; 0 when it cannot be read.
std::size_t ReadPrefix(const std::filesystem::path& file, std::span<char> buffer) {
  const FileDescriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return 0;
  const ssize_t length = read(fd.get(), buffer.data(), buffer.size());
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

// A sysfs text attribute of one to four hexadecimal digits ("046d\n").
std::optional<std::uint16_t> ReadHex16(const std::filesystem::path& file) {
  std::array<char, 16> buffer{};
  std::size_t length = ReadPrefix(file, buffer);
  while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == ' ')) --length;
  if (length == 0 || length > 4) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = buffer[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return static_cast<std::uint16_t>(value);
}

// Identifiers and hub class of the device in `folder`.
void ReadIdentity(const std::filesystem::path& folder, UsbDeviceNode& node) {
  std::array<char, kDeviceDescriptorSize> descriptor{};
  if (ReadPrefix(folder / "descriptors", descriptor) == kDeviceDescriptorSize &&
      static_cast<std::uint8_t>(descriptor[0]) == kDeviceDescriptorSize &&
      static_cast<std::uint8_t>(descriptor[1]) == kDeviceDescriptorType) {
    const auto byte = [&](std::size_t i) {
      return static_cast<unsigned>(static_cast<std::uint8_t>(descriptor[i]));
    };
    node.has_ids = true;
    node.vendor = static_cast<std::uint16_t>(byte(8) | byte(9) << 8);
    node.product = static_cast<std::uint16_t>(byte(10) | byte(11) << 8);
    node.is_hub = byte(4) == kHubClass;
    return;
  }
  const auto vendor = ReadHex16(folder / "idVendor");
  const auto product = ReadHex16(folder / "idProduct");
  if (vendor && product) {
    node.has_ids = true;
    node.vendor = *vendor;
    node.product = *product;
  }
  const auto device_class = ReadHex16(folder / "bDeviceClass");
  node.is_hub = device_class && *device_class == kHubClass;
}

// The port number in a child's name: "<prefix><digits>", 1 to 255.
std::optional<int> PortOf(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int port = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 255) return std::nullopt;
  return port;
}

bool IsFolder(const std::filesystem::path& parent, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN) return false;  // links are not followed
  struct stat status {};
  return lstat((parent / entry.d_name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void ReadDevice(const std::filesystem::path& folder, UsbDeviceNode& node, int depth);

// The devices on the ports of the hub in `folder`, by port number.
void ReadPorts(const std::filesystem::path& folder, UsbDeviceNode& hub, int depth) {
  const std::string prefix =
      hub.port == 0 ? hub.name.substr(3) + "-" : hub.name + ".";  // "usb1" -> "1-"
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    const auto port = PortOf(entry->d_name, prefix);
    if (!port || !IsFolder(folder, *entry)) continue;
    UsbDeviceNode child;
    child.name = entry->d_name;
    child.port = *port;
    hub.children.push_back(std::move(child));
  }
  dir.reset();
  std::sort(hub.children.begin(), hub.children.end(),
            [](const UsbDeviceNode& a, const UsbDeviceNode& b) { return a.port < b.port; });
  for (auto& child : hub.children) ReadDevice(folder / child.name, child, depth + 1);
}

void ReadDevice(const std::filesystem::path& folder, UsbDeviceNode& node, int depth) {
  ReadIdentity(folder, node);
  if (node.is_hub && depth < kMaxHubDepth) ReadPorts(folder, node, depth);
}

std::optional<std::string> RealPath(const std::filesystem::path& path) {
  std::unique_ptr<char, FreeDeleter> resolved(realpath(path.c_str(), nullptr));
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

// Root hubs ("usb<bus>") listed under bus/usb/devices, by bus number.
std::vector<std::string> RootHubNames(const std::filesystem::path& listing) {
  std::vector<std::pair<int, std::string>> found;
  std::unique_ptr<DIR, DirCloser> dir(opendir(listing.c_str()));
  if (!dir) return {};
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with("usb") || name.size() > 6) continue;
    int bus = 0;
    bool digits = name.size() > 3;
    for (const char c : name.substr(3)) {
      if (c < '0' || c > '9') digits = false;
      if (digits) bus = bus * 10 + (c - '0');
    }
    if (digits) found.emplace_back(bus, std::string(name));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  names.reserve(found.size());
  for (auto& entry : found) names.push_back(std::move(entry.second));
  return names;
}

}  // namespace

std::vector<UsbHostController> ReadUsbTreeIn(const std::filesystem::path& sys) {
  std::vector<UsbHostController> controllers;
  const std::filesystem::path listing = sys / "bus" / "usb" / "devices";
  // A root hub reached under two names is walked once: by its real folder.
  std::set<std::string> walked;
  for (const auto& name : RootHubNames(listing)) {
    const auto folder = RealPath(listing / name);
    if (!folder || !walked.insert(*folder).second) continue;
    const std::filesystem::path root_hub(*folder);
    UsbHostController controller;
    controller.controller = root_hub.parent_path().filename().string();
    controller.root_hub.name = root_hub.filename().string();
    if (!controller.root_hub.name.starts_with("usb")) controller.root_hub.name = name;
    ReadIdentity(root_hub, controller.root_hub);
    controller.root_hub.is_hub = true;  // whatever its attributes say
    ReadPorts(root_hub, controller.root_hub, 0);
    controllers.push_back(std::move(controller));
  }
  return controllers;
}

std::vector<UsbHostController> ReadUsbTree() { return ReadUsbTreeIn("/sys"); }

}  // namespace Zerapet::Platform
