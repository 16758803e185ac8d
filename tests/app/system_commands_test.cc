// "get_pc_user", "get_pc_ip" and "get_pc_mask" answer about this machine;
// they are checked against the system's own tools.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/app_test_support.h"
#include "tests/support/run_process.h"

namespace Zerapet::App {
namespace {

using Testing::CommandTest;
using Zerapet::Testing::RunProcess;

using SystemCommandTest = CommandTest;

// The first of `candidates` that exists; empty when none does.
std::string FindTool(std::initializer_list<const char*> candidates) {
  for (const char* path : candidates) {
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Dotted form of a prefix length: 24 gives 255.255.255.0.
std::string MaskOfPrefix(int prefix) {
  const std::uint32_t bits = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
  return std::to_string(bits >> 24) + "." + std::to_string((bits >> 16) & 0xFF) + "." +
         std::to_string((bits >> 8) & 0xFF) + "." + std::to_string(bits & 0xFF);
}

std::string IpTool() { return FindTool({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}); }

// The names of the loopback interfaces, which are no adapters on Windows.
std::set<std::string> LoopbackInterfaces(const std::string& ip) {
  std::set<std::string> names;
  std::istringstream lines(RunProcess(ip, {"-o", "link", "show"}).out);
  std::string line;
  while (std::getline(lines, line)) {
    // "1: lo: <LOOPBACK,UP,LOWER_UP> mtu 65536 ..."
    std::istringstream words(line);
    std::string index, name, flags;
    words >> index >> name >> flags;
    if (!name.empty() && name.back() == ':') name.pop_back();
    if (const auto at = name.find('@'); at != std::string::npos) name.erase(at);
    if (flags.find("LOOPBACK") != std::string::npos) names.insert(name);
  }
  return names;
}

// Each adapter's first IPv4 address with its netmask, in the order `ip`
// lists them.
std::vector<std::pair<std::string, std::string>> AdapterMasks() {
  const std::string ip = IpTool();
  if (ip.empty()) return {};
  const std::set<std::string> loopback = LoopbackInterfaces(ip);
  std::vector<std::pair<std::string, std::string>> masks;
  std::set<std::string> seen_interface;
  std::istringstream lines(RunProcess(ip, {"-4", "-o", "addr", "show"}).out);
  std::string line;
  while (std::getline(lines, line)) {
    // "2: eth0    inet 192.0.2.2/24 brd 192.0.2.255 scope global eth0 ..."
    std::istringstream words(line);
    std::string index, name, family, address;
    words >> index >> name >> family >> address;
    const auto slash = address.find('/');
    if (family != "inet" || slash == std::string::npos || loopback.contains(name)) continue;
    if (!seen_interface.insert(name).second) continue;
    masks.emplace_back(address.substr(0, slash),
                       MaskOfPrefix(std::stoi(address.substr(slash + 1))));
  }
  return masks;
}

std::map<std::string, std::string> InterfaceMasks() {
  const auto masks = AdapterMasks();
  return {masks.begin(), masks.end()};
}

TEST_F(SystemCommandTest, UserIsTheRealUsersName) {
  const std::string id = FindTool({"/usr/bin/id", "/bin/id"});
  if (id.empty()) GTEST_SKIP() << "no id tool";
  const std::string expected = FirstLine(RunProcess(id, {"-run"}).out);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Run(u"get_pc_user"), Variant::BStrFromUtf8(expected));
  EXPECT_EQ(Run(Variant::I4(33)), Variant::BStrFromUtf8(expected));
}

TEST_F(SystemCommandTest, IpIsTheHostNamesFirstIpv4Address) {
  const std::string getent = FindTool({"/usr/bin/getent", "/bin/getent"});
  const std::string hostname = FindTool({"/usr/bin/hostname", "/bin/hostname"});
  if (getent.empty() || hostname.empty()) GTEST_SKIP() << "no getent or hostname tool";
  const std::string host = FirstLine(RunProcess(hostname, {}).out);
  // "127.0.0.1       STREAM vm"
  const std::string answer = FirstLine(RunProcess(getent, {"ahostsv4", host}).out);
  std::string expected = answer.substr(0, answer.find(' '));
  // Windows never answers loopback for its own name but its first adapter's
  // address (when it has one).
  if (const auto adapters = AdapterMasks(); expected.starts_with("127.") && !adapters.empty()) {
    expected = adapters.front().first;
  }

  const Variant ip = Run(u"get_pc_ip");
  ASSERT_TRUE(ip.is(VariantType::kBStr));
  EXPECT_EQ(ip.BStrUtf8(), expected);
}

TEST_F(SystemCommandTest, MaskOfEachAdaptersAddress) {
  const auto masks = InterfaceMasks();
  if (masks.empty()) GTEST_SKIP() << "no interface list";
  for (const auto& [address, mask] : masks) {
    EXPECT_EQ(Run(u"get_pc_mask", Variant::BStrFromUtf8(address)), Variant::BStrFromUtf8(mask))
        << address;
  }
}

TEST_F(SystemCommandTest, IpAndMaskAgree) {
  const Variant ip = Run(u"get_pc_ip");
  ASSERT_TRUE(ip.is(VariantType::kBStr));
  if (ip.bstr().empty() || !InterfaceMasks().contains(ip.BStrUtf8())) {
    GTEST_SKIP() << "the host name's address is not an interface's first address";
  }
  const Variant mask = Run(Variant::I4(35), ip);
  ASSERT_TRUE(mask.is(VariantType::kBStr));
  EXPECT_FALSE(mask.bstr().empty());
}

TEST_F(SystemCommandTest, MaskOfAnAddressNoInterfaceHasIsEmpty) {
  const auto masks = InterfaceMasks();
  for (const Variant& address :
       {Variant::BStr(u"203.0.113.77"), Variant::BStr(u""), Variant::BStr(u"127.0.0.1 "),
        Variant::BStr(u"127.0.0.1"), Variant::BStr(u"127.000.000.001"),
        Variant::BStr(u"not an address"), Variant::I4(0), Variant::I4(2130706433),
        Variant::Bool(true), Variant::R8(1.5), Variant::Missing(), Variant()}) {
    if (address.is(VariantType::kBStr) && masks.contains(address.BStrUtf8())) continue;
    EXPECT_EQ(Run(u"get_pc_mask", address), Variant::BStr(u""));
  }
}

}  // namespace
}  // namespace Zerapet::App
