// The HTTP agent under Internet Explorer's proxy settings of the current
// machine, against real peers on loopback: an origin server (http and
// https), Debian's tinyproxy as the proxy (its log tells what went through
// it), and proxy configuration scripts served over http.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "common/utf.h"
#include "probes/connection_settings.h"
#include "probes/connection_settings_store.h"
#include "probes/ie_proxy_source.h"
#include "tests/net/net_test_support.h"
#include "tests/support/http_test_server.h"
#include "tests/support/run_process.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tinyproxy_server.h"

namespace Zerapet::System {
namespace {

using Network::CWinHttpAgent;
using Zerapet::Testing::HttpTestServer;
using Zerapet::Testing::TempDir;
using Zerapet::Testing::TinyproxyServer;
using Zerapet::Testing::WriteFile;

constexpr auto kScriptTimeLimit = std::chrono::milliseconds(800);

class IeProxyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<TempDir>();
    certificates_ = std::make_unique<Zerapet::Testing::TestCertificates>();
    ASSERT_TRUE(Zerapet::Testing::MakeTestCertificates(folder_->path(), *certificates_));
    plain_ = std::make_unique<HttpTestServer>(nullptr, folder_->path() / "files");
    secure_ = std::make_unique<HttpTestServer>(certificates_.get(), folder_->path() / "files");
    proxy_ = std::make_unique<TinyproxyServer>(folder_->path());
    ASSERT_TRUE(plain_->running());
    ASSERT_TRUE(secure_->running());
    ASSERT_TRUE(proxy_->running()) << "tinyproxy did not start";
  }
  static void TearDownTestSuite() {
    proxy_.reset();
    secure_.reset();
    plain_.reset();
    certificates_.reset();
    folder_.reset();
  }

  std::shared_ptr<IeProxySource> Source() const {
    IeProxySourceOptions options;
    options.extra_ca_file = certificates_->ca_file.string();
    options.evaluator = {VLM_PAC_EVALUATOR_PROGRAM, kScriptTimeLimit};
    options.fetch_limit = kScriptTimeLimit;
    return std::make_shared<IeProxySource>(std::move(options));
  }
  Network::AgentOptions AgentOptions() const {
    Network::AgentOptions options;
    options.extra_ca_file = certificates_->ca_file.string();
    options.proxy = Source();
    return options;
  }

  static void SetLanSettings(std::uint32_t flags, std::string server, std::string bypass = {},
                             std::string script = {}) {
    ConnectionSettings settings;
    settings.flags = flags;
    settings.proxy_server = std::move(server);
    settings.proxy_bypass = std::move(bypass);
    settings.auto_config_url = std::move(script);
    ASSERT_EQ(WriteConnectionSettings(u"", settings), 0);
  }
  static std::string WriteScript(const std::string& name, const std::string& text) {
    WriteFile(folder_->path() / "files" / name, text);
    return plain_->base() + "/files/" + name;
  }

  // The proxy's log lines asking for `text`.
  static std::size_t Seen(const std::string& text) {
    std::istringstream lines(proxy_->Log());
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("Request (file descriptor") != std::string::npos &&
          line.find(text) != std::string::npos) {
        ++count;
      }
    }
    return count;
  }
  static std::string ConnectLine() {
    return "CONNECT 127.0.0.1:" + std::to_string(secure_->port()) + " ";
  }

  // GETs path from `server` (or `host` in place of 127.0.0.1) and answers
  // whether it went through the proxy; the request must succeed either way.
  bool ThroughProxy(CWinHttpAgent& agent, const HttpTestServer& server, const std::string& path,
                    const std::string& host = "127.0.0.1") {
    std::string url = server.base() + path;
    url.replace(url.find("127.0.0.1"), 9, host);
    const std::size_t connects = Seen(ConnectLine());
    std::string body;
    EXPECT_EQ(agent.Get(Utf8ToUtf16(url), body), 0) << url;
    EXPECT_EQ(body, path) << url;
    if (url.starts_with("https:")) return Seen(ConnectLine()) > connects;
    return Seen("GET " + url + " ") > 0;
  }

  Network::Testing::ScopedMachine machine_;
  static inline std::unique_ptr<TempDir> folder_;
  static inline std::unique_ptr<Zerapet::Testing::TestCertificates> certificates_;
  static inline std::unique_ptr<HttpTestServer> plain_;
  static inline std::unique_ptr<HttpTestServer> secure_;
  static inline std::unique_ptr<TinyproxyServer> proxy_;
};

constexpr std::uint32_t kDirect = proxy_type::kDirect;
constexpr std::uint32_t kProxy = proxy_type::kDirect | proxy_type::kProxy;
constexpr std::uint32_t kScript = proxy_type::kDirect | proxy_type::kAutoProxyUrl;

struct FixedCase {
  const char* label;
  std::string server;  // "P" stands for the proxy's address
  std::string bypass;
  std::uint32_t flags;
  bool http_through_proxy;
  bool https_through_proxy;
  bool localhost_through_proxy;
};

// The fixed proxy for each scheme, the bypass list and the flags, as
// WinINet applies them.
TEST_F(IeProxyTest, FixedProxyPerSchemeAndBypassList) {
  const FixedCase cases[] = {
      {"every scheme", "P", "", kProxy, true, true, true},
      {"https only", "https=P", "", kProxy, false, true, false},
      {"http only", "http=P;ftp=127.0.0.1:1", "", kProxy, true, false, true},
      {"not enabled", "P", "", kDirect, false, false, false},
      {"bypassed by name", "P", "example.com;127.0.0.1", kProxy, false, false, true},
      {"bypassed by wildcard", "P", "*.example.com; 127.0.0.*", kProxy, false, false, true},
      {"bypassed with scheme", "P", "https://127.*", kProxy, true, false, true},
      {"<local>", "P", "<local>", kProxy, true, true, false},
  };
  int round = 0;
  for (const FixedCase& c : cases) {
    std::string server = c.server;
    const std::size_t at = server.find('P');
    if (at != std::string::npos) server.replace(at, 1, proxy_->address());
    SetLanSettings(c.flags, server, c.bypass);
    CWinHttpAgent agent(AgentOptions());
    const std::string path = "/echo/fixed/" + std::to_string(++round);
    EXPECT_EQ(ThroughProxy(agent, *plain_, path), c.http_through_proxy) << c.label;
    EXPECT_EQ(ThroughProxy(agent, *secure_, path), c.https_through_proxy) << c.label;
    EXPECT_EQ(ThroughProxy(agent, *plain_, path + "/local", "localhost"), c.localhost_through_proxy)
        << c.label;
  }
}

// The settings are read at every request: a change applies to the next one
// of the same agent, with no restart.
TEST_F(IeProxyTest, ChangedSettingsApplyToTheNextRequest) {
  CWinHttpAgent agent(AgentOptions());
  SetLanSettings(kProxy, proxy_->address());
  EXPECT_TRUE(ThroughProxy(agent, *plain_, "/echo/change/1"));
  SetLanSettings(kDirect, proxy_->address());
  EXPECT_FALSE(ThroughProxy(agent, *plain_, "/echo/change/2"));
  SetLanSettings(kProxy, proxy_->address());
  EXPECT_TRUE(ThroughProxy(agent, *plain_, "/echo/change/3"));
}

// A relative reference is asked for by the whole address it stands for.
TEST_F(IeProxyTest, RelativeReferenceFollowsTheSettingsOfItsAddress) {
  SetLanSettings(kProxy, proxy_->address(), "*/echo/relative/base");
  CWinHttpAgent agent(AgentOptions());
  EXPECT_TRUE(ThroughProxy(agent, *plain_, "/echo/relative/"));
  std::string body;
  EXPECT_EQ(agent.Get(u"next", body), 0);
  EXPECT_EQ(body, "/echo/relative/next");
  EXPECT_EQ(Seen("GET " + plain_->base() + "/echo/relative/next "), 1U);
}

// A damaged connection blob reads as a direct connection.
TEST_F(IeProxyTest, DamagedBlobGoesDirectly) {
  SetLanSettings(kProxy, proxy_->address());
  Platform::RegistryKey key;
  ASSERT_EQ(machine_.root().registry().CreateKey(
                Platform::RegistryRoot::kCurrentUser,
                u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections",
                Platform::reg_access::kAllAccess, key),
            Win32Error::kSuccess);
  const std::vector<std::uint8_t> damaged = {0x46, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0xFF, 0xFF};
  ASSERT_EQ(key.SetValue(u"DefaultConnectionSettings", Platform::RegType::kBinary, damaged),
            Win32Error::kSuccess);
  CWinHttpAgent agent(AgentOptions());
  EXPECT_FALSE(ThroughProxy(agent, *plain_, "/echo/damaged"));
}

// A configuration script served over loopback chooses the proxy per host;
// the script itself is fetched directly, never through a proxy.
TEST_F(IeProxyTest, ScriptChoosesTheProxyPerHost) {
  const std::string script = WriteScript("choose.pac",
                                         "function FindProxyForURL(url, host) {\n"
                                         "  if (host == 'localhost') return 'PROXY " +
                                             proxy_->address() +
                                             "; DIRECT';\n"
                                             "  return 'DIRECT';\n"
                                             "}\n");
  // The fixed proxy is the fall-back only: the script's DIRECT wins.
  SetLanSettings(kScript | proxy_type::kProxy, "127.0.0.1:1", "", script);
  CWinHttpAgent agent(AgentOptions());
  EXPECT_TRUE(ThroughProxy(agent, *plain_, "/echo/script/local", "localhost"));
  EXPECT_FALSE(ThroughProxy(agent, *plain_, "/echo/script/dotted"));
  EXPECT_TRUE(ThroughProxy(agent, *plain_, "/echo/script/local-again", "localhost"));
  EXPECT_EQ(Seen("/files/choose.pac"), 0U);
}

// AutoConfigURL alone (no blob, as an older export gives it) names the
// script too.
TEST_F(IeProxyTest, LegacyAutoConfigUrlNamesTheScript) {
  const std::string script =
      WriteScript("legacy.pac", "function FindProxyForURL(url, host) { return 'PROXY " +
                                    proxy_->address() + "'; }");
  Platform::RegistryKey key;
  ASSERT_EQ(machine_.root().registry().CreateKey(
                Platform::RegistryRoot::kCurrentUser,
                u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                Platform::reg_access::kAllAccess, key),
            Win32Error::kSuccess);
  ASSERT_EQ(key.DeleteTree(u"Connections"), Win32Error::kSuccess);
  ASSERT_EQ(key.SetString(u"AutoConfigURL", Utf8ToUtf16(script)), Win32Error::kSuccess);
  CWinHttpAgent agent(AgentOptions());
  EXPECT_TRUE(ThroughProxy(agent, *plain_, "/echo/legacy"));
}

struct BrokenScript {
  const char* label;
  const char* text;  // null: the script's address is `path` of the server
  const char* path = nullptr;
};

// A script that throws, loops, is not JavaScript, cannot be fetched or
// whose server stalls leaves the request to go directly (no fixed proxy is set), within the
// time limit, and the agent goes on working.
TEST_F(IeProxyTest, BrokenScriptsGoDirectly) {
  const BrokenScript cases[] = {
      {"throws", "function FindProxyForURL(url, host) { throw new Error('x'); }"},
      {"loops", "function FindProxyForURL(url, host) { while (true) {} }"},
      {"loops while loading", "for (;;) {}"},
      {"not JavaScript", "<html><body>It works!</body></html>"},
      {"missing", nullptr, "/files/none.pac"},
      {"stalls", nullptr, "/slow/60000"},
  };
  int round = 0;
  for (const BrokenScript& c : cases) {
    const std::string name = "broken" + std::to_string(++round) + ".pac";
    const std::string script =
        c.text == nullptr ? plain_->base() + c.path : WriteScript(name, c.text);
    SetLanSettings(kScript, "", "", script);
    CWinHttpAgent agent(AgentOptions());
    const std::string path = "/echo/broken/" + std::to_string(round);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ThroughProxy(agent, *plain_, path)) << c.label;
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              2 * kScriptTimeLimit + std::chrono::seconds(5))
        << c.label;
    EXPECT_FALSE(ThroughProxy(agent, *plain_, path + "/again")) << c.label;
  }
}

// When the script cannot be fetched, the fixed proxy serves, as WinINet
// falls back to it.
TEST_F(IeProxyTest, UnreachableScriptFallsBackToTheFixedProxy) {
  SetLanSettings(kScript | proxy_type::kProxy, proxy_->address(), "",
                 "http://127.0.0.1:1/proxy.pac");
  CWinHttpAgent agent(AgentOptions());
  EXPECT_TRUE(ThroughProxy(agent, *plain_, "/echo/fallback"));
}

// ---------------------------------------------------------------- vlmctl

// The helper's hex form of a blob for reg add.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

class IeProxyVlmctlTest : public IeProxyTest {
 protected:
  IeProxyVlmctlTest() {
    EXPECT_EQ(Zerapet::Testing::RunVlmctl({"--root", root_, "env", "init"}).exit_code, 0);
  }
  void SetVlmctlSettings(std::uint32_t flags, const std::string& server,
                         const std::string& script = {}) {
    ConnectionSettings settings;
    settings.flags = flags;
    settings.proxy_server = server;
    settings.auto_config_url = script;
    const auto added = Zerapet::Testing::RunVlmctl(
        {"--root", root_, "reg", "add",
         "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections", "/v",
         "DefaultConnectionSettings", "/t", "REG_BINARY", "/d",
         Hex(SerializeConnectionSettings(settings)), "/f"});
    ASSERT_EQ(added.exit_code, 0) << added.err;
  }

  TempDir temp_;
  std::string root_ = (temp_ / "root").string();
  Zerapet::Testing::ScopedVariable ca_{"VLM_EXTRA_CA_FILE",
                                       certificates_->ca_file.string().c_str()};
};

// "get_config" loads the document from an https server through the proxy
// the machine's settings name (a CONNECT tunnel through tinyproxy).
TEST_F(IeProxyVlmctlTest, GetConfigLoadsOverHttpsThroughTheProxy) {
  WriteFile(folder_->path() / "files" / "item.xml", Network::Testing::kThreeItems);
  SetVlmctlSettings(kProxy, proxy_->address());
  const auto set_url = Zerapet::Testing::RunVlmctl(
      {"--root", root_, "reg", "add", "HKCU\\Software\\Zerapet\\VlmAssistant\\Settings", "/v",
       "ConfigUrl", "/t", "REG_SZ", "/d", secure_->base() + "/files/item.xml", "/f"});
  ASSERT_EQ(set_url.exit_code, 0) << set_url.err;
  const std::size_t connects = Seen(ConnectLine());
  const auto run =
      Zerapet::Testing::RunVlmctl({"--root", root_, "command", "--async", "get_config"});
  EXPECT_EQ(run.out, "{\"type\":\"bstr\",\"value\":\"OutNet\"}\n") << run.err;
  EXPECT_NE(run.err.find("page: setItemInfo("), std::string::npos) << run.err;
  EXPECT_GT(Seen(ConnectLine()), connects);
}

// vlmctl finds the script evaluator beside itself and follows the script.
TEST_F(IeProxyVlmctlTest, HttpGetFollowsTheScript) {
  const std::string script = WriteScript("vlmctl.pac",
                                         "function FindProxyForURL(url, host) {\n"
                                         "  return shExpMatch(url, '*/via-proxy') ? 'PROXY " +
                                             proxy_->address() + "' : 'DIRECT';\n}\n");
  SetVlmctlSettings(kScript, "", script);
  for (const std::string path : {"/echo/vlmctl/via-proxy", "/echo/vlmctl/direct"}) {
    const auto run =
        Zerapet::Testing::RunVlmctl({"--root", root_, "http", "get", plain_->base() + path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, path);
  }
  EXPECT_EQ(Seen("GET " + plain_->base() + "/echo/vlmctl/via-proxy "), 1U);
  EXPECT_EQ(Seen("GET " + plain_->base() + "/echo/vlmctl/direct "), 0U);
}

}  // namespace
}  // namespace Zerapet::System
