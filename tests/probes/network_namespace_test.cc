// The connection probe and name resolution against the real system, made
// private to the test: `vlmctl probe` runs in network and mount namespaces
// of the test's own, so nothing leaves the machine and nothing of the
// host's network is seen.
//
// The real resolver is made to ask the test's DNS server this way: in the
// new mount namespace a resolv.conf naming 127.0.0.1 and a hosts file of the
// test are bind-mounted over /etc/resolv.conf and /etc/hosts; in the new
// network namespace port 53 of 127.0.0.1 is free, and dnsmasq, serving only
// the test's records, listens there. getaddrinfo, getnameinfo and res_query
// of the probe then read exactly those files and ask exactly that server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::System {
namespace {

constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr const char* kDnsmasq = "/usr/sbin/dnsmasq";

// Runs `script` with sh in new network and mount namespaces (and a user
// namespace when not root).
Testing::ProcessResult InNamespaces(const std::string& script) {
  std::vector<std::string> args = {"--net", "--mount"};
  if (geteuid() != 0) args.push_back("--map-root-user");
  args.insert(args.end(), {"/bin/sh", "-c", script});
  return Testing::RunProcess(kUnshare, args);
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The probe's output without its times: "resolve x: 10.0.0.1 (3 ms)"
// becomes "resolve x: 10.0.0.1".
std::vector<std::string> LinesWithoutTimes(const std::string& out) {
  static const std::regex kTime(R"( \(\d+ ms\)$)");
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(std::regex_replace(line, kTime, ""));
  }
  return lines;
}

class NetworkNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kUnshare) ||
        InNamespaces("ip link add vlmt0 type veth peer name vlmt1").exit_code != 0) {
      GTEST_SKIP() << "no network namespace with a veth pair can be made here (unshare and ip "
                      "from util-linux and iproute2, and the right to make namespaces, are "
                      "needed)";
    }
  }

  // The command line of `vlmctl probe ARGS` (its exit status ignored).
  std::string Probe(const std::string& args) const {
    return "'" + Testing::VlmctlPath() + "' --root " + Quoted(dir_ / "root") + " probe " + args +
           " || true; ";
  }

  // Lines of the script that make the test's resolver: its hosts file, a
  // resolv.conf naming 127.0.0.1, and dnsmasq there with `records` (dnsmasq
  // options), ended when the script ends.
  std::string PrivateResolver(const std::string& hosts, const std::string& records) const {
    Testing::WriteFile(dir_ / "hosts", "127.0.0.1 localhost\n" + hosts);
    Testing::WriteFile(dir_ / "resolv.conf", "nameserver 127.0.0.1\noptions attempts:1\n");
    const std::filesystem::path pid = dir_ / "dnsmasq.pid";
    // dnsmasq returns once it listens (then runs on in the background); it
    // keeps the ids it has, as a user namespace could not give it others.
    // At the end it goes, with the server of $VLM_SERVER when one started.
    return "mount --bind " + Quoted(dir_ / "hosts") + " /etc/hosts; mount --bind " +
           Quoted(dir_ / "resolv.conf") + " /etc/resolv.conf; " + kDnsmasq +
           " --conf-file=/dev/null --no-resolv --no-hosts --bogus-priv --local=/vlm.test/"
           " --listen-address=127.0.0.1 --bind-interfaces --port=53 --user= --group="
           " --log-facility=/dev/null --pid-file=" +
           Quoted(pid) + " " + records + "; trap 'kill $(cat " + Quoted(pid) +
           ") $VLM_SERVER' EXIT; ";
  }

  std::vector<std::string> Run(const std::string& script) const {
    const auto result = InNamespaces("set -e; ip link set lo up; " + script);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return LinesWithoutTimes(result.out);
  }

  Testing::TempDir dir_;
};

TEST_F(NetworkNamespaceTest, ResolvesThroughTheRealResolver) {
  const std::string records =
      "--host-record=multi.vlm.test,10.20.0.1 --host-record=multi.vlm.test,10.20.0.2"
      " --host-record=multi.vlm.test,10.20.0.3 --host-record=one.vlm.test,10.20.0.9"
      " --cname=alias.vlm.test,one.vlm.test"
      // An A record whose name is dotted text: only the plain DNS query finds it.
      " --address=/10.20.0.78/10.20.0.5";
  const std::string hosts =
      "10.30.0.3 ordered.vlm.test\n10.30.0.1 ordered.vlm.test\n10.30.0.2 ordered.vlm.test\n";
  const auto lines =
      Run(PrivateResolver(hosts, records) + Probe("resolve multi.vlm.test") +
          Probe("resolve ordered.vlm.test") + Probe("resolve one.vlm.test") +
          Probe("resolve alias.vlm.test") + Probe("resolve none.vlm.test") +
          Probe("resolve 10.20.0.9") + Probe("resolve 10.30.0.1") + Probe("resolve 10.20.0.77") +
          Probe("resolve 10.20.0.78") + Probe("resolve 0x0a14004d"));
  ASSERT_EQ(lines.size(), 10U);
  // Every A record; dnsmasq rotates them from one answer to the next, so
  // the order is the server's and only the set is known here.
  std::vector<std::string> multi;
  std::istringstream addresses(lines[0].substr(lines[0].find(':') + 1));
  for (std::string address; addresses >> address;) multi.push_back(address);
  std::sort(multi.begin(), multi.end());
  EXPECT_EQ(multi, (std::vector<std::string>{"10.20.0.1", "10.20.0.2", "10.20.0.3"})) << lines[0];
  const std::vector<std::string> expected = {
      // Several addresses in the hosts file: all, in the file's order.
      "resolve ordered.vlm.test: 10.30.0.3 10.30.0.1 10.30.0.2",
      "resolve one.vlm.test: 10.20.0.9",
      "resolve alias.vlm.test: 10.20.0.9",
      "resolve none.vlm.test: (none)",
      // Dotted text with a reverse record (DNS, then the hosts file): the address.
      "resolve 10.20.0.9: 10.20.0.9",
      "resolve 10.30.0.1: 10.30.0.1",
      // No reverse record: the DNS query for the text decides.
      "resolve 10.20.0.77: (none)",
      "resolve 10.20.0.78: 10.20.0.5",
      // Letters make it a name, which the resolver still reads as a number.
      "resolve 0x0a14004d: 10.20.0.77",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

// Only loopback: not connected. An adapter with an address but no default
// route: not connected either. With a default route through it: connected,
// the LAN flag set.
TEST_F(NetworkNamespaceTest, ConnectedOnlyWithARoutedAdapter) {
  const auto lines =
      Run(Probe("connected") +
          "ip link add vlmt0 type veth peer name vlmt1; ip addr add 10.9.0.2/24 dev vlmt0; "
          "ip link set vlmt0 up; ip link set vlmt1 up; " +
          Probe("connected") + "ip route add default via 10.9.0.1; " + Probe("connected") +
          "ip link set vlmt1 down; " + Probe("connected"));
  const std::vector<std::string> expected = {
      "connected: no flags: 0x00000000",
      "connected: no flags: 0x00000000",
      "connected: yes flags: 0x00000002",
      // The peer gone down: no carrier on the adapter.
      "connected: no flags: 0x00000000",
  };
  EXPECT_EQ(lines, expected);
}

// No network: the full probe stops after the connection state, as the
// connection check runs no reachability probe then; a single reachability
// probe fails at once, as its names resolve nowhere.
TEST_F(NetworkNamespaceTest, NoNetworkRunsNoReachabilityProbe) {
  const auto lines = Run(PrivateResolver("", "") + Probe("") + Probe("config 1000"));
  const std::vector<std::string> expected = {
      "connected: no flags: 0x00000000",
      "configuration server https://assistant.velmorabank.com.cn/assistant/item.xml: 0",
  };
  EXPECT_EQ(lines, expected);
}

// A name with two addresses of which only one is accepted fails; with both
// accepted it passes, in whichever order the server gives them.
TEST_F(NetworkNamespaceTest, DnsCheckWantsEveryAddressAccepted) {
  const std::string records =
      "--host-record=bank.vlm.test,10.20.0.1 --host-record=bank.vlm.test,10.20.0.2";
  const auto check = [this](const std::string& name, const std::string& accepted) {
    return "'" DNS_CHECK_PROBE "' " + Quoted(dir_ / "root") + " " + name + " '" + accepted + "'; ";
  };
  const auto lines =
      Run(PrivateResolver("", records) + check("bank.vlm.test", "10.20.0.1") +
          check("bank.vlm.test", "10.20.0.2|10.20.0.1") + check("none.vlm.test", "10.20.0.1"));
  const std::vector<std::string> expected = {
      "dns bank.vlm.test 10.20.0.1: -2",
      "dns bank.vlm.test 10.20.0.2|10.20.0.1: 2",
      "dns none.vlm.test 10.20.0.1: -2",
  };
  EXPECT_EQ(lines, expected);
}

// A CA and a certificate for the bank's configuration host, made with the
// openssl program in `folder`; false when it failed.
bool MakeBankCertificate(const std::filesystem::path& folder) {
  const auto file = [&folder](const char* name) { return (folder / name).string(); };
  Testing::WriteFile(folder / "server.ext",
                     "subjectAltName=DNS:assistant.velmorabank.com.cn\n"
                     "basicConstraints=CA:FALSE\n");
  const auto openssl = [](const std::vector<std::string>& args) {
    return Testing::RunProcess("/usr/bin/openssl", args).exit_code == 0;
  };
  return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                  "-keyout", file("ca.key"), "-out", file("ca.pem"), "-days", "2", "-subj",
                  "/CN=Velmora Probe Test CA"}) &&
         openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                  "-keyout", file("server.key"), "-out", file("server.csr"), "-subj",
                  "/CN=assistant.velmorabank.com.cn"}) &&
         openssl({"x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey",
                  file("ca.key"), "-CAcreateserial", "-out", file("server.pem"), "-days", "2",
                  "-extfile", file("server.ext")});
}

// A LAN that reaches only the bank's network: connected, the public site
// unreachable (its name resolves nowhere), the configuration server's
// built-in address answering over https (its name mapped to a server of
// the test on 127.0.0.1:443, with a certificate of the test's CA). The
// configuration probe gets a generous limit: a sanitized build on a busy
// machine may need more than the check's 1000 ms for its first TLS
// handshake, and how fast it is belongs to no test.
TEST_F(NetworkNamespaceTest, BankNetworkOnlyReachesTheConfigurationServer) {
  ASSERT_TRUE(MakeBankCertificate(dir_.path()));
  const std::string server = "python3 '" HTTP_TEST_SERVER_SCRIPT "' --port 443 --cert " +
                             Quoted(dir_ / "server.pem") + " --key " + Quoted(dir_ / "server.key") +
                             " > " + Quoted(dir_ / "port") +
                             " & VLM_SERVER=$!; "
                             // The server prints its port once it listens.
                             "while [ ! -s " +
                             Quoted(dir_ / "port") + " ]; do sleep 0.05; done; ";
  const auto lines =
      Run("ip link add vlmt0 type veth peer name vlmt1; ip addr add 10.9.0.2/24 dev vlmt0; "
          "ip link set vlmt0 up; ip link set vlmt1 up; ip route add default via 10.9.0.1; " +
          PrivateResolver("127.0.0.1 assistant.velmorabank.com.cn\n", "") + server +
          "export VLM_EXTRA_CA_FILE=" + Quoted(dir_ / "ca.pem") + "; " + Probe("connected") +
          Probe("public") + Probe("config 30000"));
  const std::vector<std::string> expected = {
      "connected: yes flags: 0x00000002",
      "public site https://www.baidu.com/: 0",
      "configuration server https://assistant.velmorabank.com.cn/assistant/item.xml: 1",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace Zerapet::System
