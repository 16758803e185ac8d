#include "platform/devices/usb_disks.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>

namespace Zerapet::Platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
struct FreeDeleter {
  void operator()(char* text) const { std::free(text); }  // NOLINT: realpath's buffer
};

std::vector<std::string> EntryNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

// realpath through the C library: the test bed's preload redirects it.
std::optional<std::filesystem::path> RealPath(const std::filesystem::path& path) {
  std::unique_ptr<char, FreeDeleter> resolved(realpath(path.c_str(), nullptr));
  if (!resolved) return std::nullopt;
  return std::filesystem::path(resolved.get());
}

std::string LinkTargetName(const std::filesystem::path& link) {
  std::string target(PATH_MAX, '\0');
  const ssize_t length = readlink(link.c_str(), target.data(), target.size());
  if (length <= 0) return {};
  target.resize(static_cast<std::size_t>(length));
  return std::filesystem::path(target).filename().string();
}

// A USB interface: a device of the "usb" subsystem with an interface class.
bool IsUsbInterface(const std::filesystem::path& device) {
  return LinkTargetName(device / "subsystem") == "usb" &&
         access((device / "bInterfaceClass").c_str(), F_OK) == 0;
}

bool ReachesUsbInterface(const std::filesystem::path& sys, const std::string& disk) {
  const auto device = RealPath(sys / "block" / disk);
  if (!device) return false;
  const auto devices_root = RealPath(sys / "devices");
  for (auto folder = device->parent_path(); folder.has_relative_path();
       folder = folder.parent_path()) {
    if (devices_root && folder == *devices_root) break;
    if (IsUsbInterface(folder)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> ListUsbDisksIn(const std::filesystem::path& sys,
                                        const std::filesystem::path& dev) {
  std::vector<std::string> disks;
  for (const auto& name : EntryNames(sys / "block")) {
    if (ReachesUsbInterface(sys, name)) disks.push_back(name);
  }
  std::sort(disks.begin(), disks.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  std::vector<std::string> nodes;
  nodes.reserve(disks.size());
  for (const auto& disk : disks) nodes.push_back((dev / disk).string());
  return nodes;
}

std::vector<std::string> ListUsbDisks() { return ListUsbDisksIn("/sys", "/dev"); }

}  // namespace Zerapet::Platform
