// The host's address and netmask as Windows gives them, checked in a network,
// UTS and mount namespace of its own: one real-looking adapter, a host name
// that the hosts file maps to 127.0.1.1 (as Debian does), and the loopback
// interface up.
#include "platform/host_network.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Platform {
namespace {

constexpr const char* kUnshare = "/usr/bin/unshare";

// Runs `script` with sh in new network, UTS and mount namespaces (and a
// user namespace when not root).
Testing::ProcessResult InNamespaces(const std::string& script) {
  std::vector<std::string> args = {"--net", "--uts", "--mount"};
  if (geteuid() != 0) args.push_back("--map-root-user");
  args.insert(args.end(), {"/bin/sh", "-c", script});
  return Testing::RunProcess(kUnshare, args);
}

TEST(HostNetworkTest, AnswersAsWindowsWhenTheHostNameIsLoopback) {
  if (!std::filesystem::exists(kUnshare) ||
      InNamespaces("ip link add vlmt0 type veth peer name vlmt1").exit_code != 0) {
    GTEST_SKIP() << "no network namespace with a veth pair can be made here (unshare and ip "
                    "from util-linux and iproute2, and the right to make namespaces, are needed)";
  }
  Testing::TempDir dir;
  Testing::WriteFile(dir / "hosts", "127.0.0.1\tlocalhost\n127.0.1.1\tvlmhost\n");
  const std::string script =
      "set -e; ip link set lo up; ip link add vlmt0 type veth peer name vlmt1; "
      "ip addr add 10.11.12.13/24 dev vlmt0; ip link set vlmt0 up; hostname vlmhost; "
      "mount --bind '" +
      (dir / "hosts").string() +
      "' /etc/hosts; "
      "exec '" HOST_NETWORK_PROBE "' 127.0.0.1 10.11.12.13 10.11.12.14";
  const auto result = InNamespaces(script);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "ip=10.11.12.13\n"
            "mask 127.0.0.1=\n"
            "mask 10.11.12.13=255.255.255.0\n"
            "mask 10.11.12.14=\n");
}

}  // namespace
}  // namespace Zerapet::Platform
