#include "probes/connection_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/hex.h"

namespace Zerapet::System {
namespace {

// A LAN setting as Internet Explorer 11 writes it: proxy "proxy.lan:8080"
// with "<local>" bypassed, automatic detection on, counter 5.
const std::string kWindowsBlob =
    "46000000"
    "05000000"
    "0b000000"
    "0e000000"
    "70726f78792e6c616e3a38303830"
    "07000000"
    "3c6c6f63616c3e"
    "00000000"
    "0100000002000000c0a80165000000000000000000000000000000000000000000000000";

TEST(ConnectionSettingsTest, ReadsWindowsLayoutAndWritesItBackUnchanged) {
  const auto bytes = HexDecode(kWindowsBlob);
  const auto settings = ParseConnectionSettings(bytes);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->version, 0x46u);
  EXPECT_EQ(settings->counter, 5u);
  EXPECT_EQ(settings->flags, proxy_type::kDirect | proxy_type::kProxy | proxy_type::kAutoDetect);
  EXPECT_EQ(settings->proxy_server, "proxy.lan:8080");
  EXPECT_EQ(settings->proxy_bypass, "<local>");
  EXPECT_EQ(settings->auto_config_url, "");
  EXPECT_EQ(settings->tail.size(), 36u);
  EXPECT_EQ(SerializeConnectionSettings(*settings), bytes);
}

TEST(ConnectionSettingsTest, NewSettingsGetWindowsTrailingZeros) {
  ConnectionSettings settings;
  settings.flags = proxy_type::kDirect | proxy_type::kAutoProxyUrl;
  settings.auto_config_url = "http://127.0.0.1/proxy.pac";
  const auto bytes = SerializeConnectionSettings(settings);
  EXPECT_EQ(bytes.size(), 24u + settings.auto_config_url.size() + 32u);
  const auto again = ParseConnectionSettings(bytes);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->auto_config_url, settings.auto_config_url);
  EXPECT_EQ(again->tail, std::vector<std::uint8_t>(32, 0));
}

TEST(ConnectionSettingsTest, DamagedBlobsAreRefused) {
  const std::string cases[] = {
      "",
      "460000000500000003000000",  // cut after the flags
      "46000000050000000300000010000000"
      "70726f7879",                                          // text longer than the blob
      "4600000005000000030000000000000000000000ffffffff",    // length near 4 GiB
      "460000000500000003000000000000000000000000000000ff",  // fine: one byte of tail
  };
  for (std::size_t i = 0; i + 1 < std::size(cases); ++i) {
    EXPECT_FALSE(ParseConnectionSettings(HexDecode(cases[i])).has_value()) << cases[i];
  }
  EXPECT_TRUE(ParseConnectionSettings(HexDecode(cases[std::size(cases) - 1])).has_value());
}

TEST(ConnectionSettingsTest, ProxyForScheme) {
  struct Case {
    const char* server;
    const char* scheme;
    const char* proxy;
  };
  const Case cases[] = {
      {"proxy:8080", "http", "proxy:8080"},
      {"proxy:8080", "https", "proxy:8080"},
      {"http=web:80;https=secure:443;ftp=files:21", "https", "secure:443"},
      {"http=web:80;https=secure:443", "HTTP", "web:80"},
      {"http=web:80", "https", ""},
      {"http=web:80;fallback:3128", "https", "fallback:3128"},
      {" http = web:80 ; ", "http", "web:80"},
      {"", "http", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProxyForScheme(c.server, c.scheme), c.proxy) << c.server << " / " << c.scheme;
  }
}

TEST(ConnectionSettingsTest, BypassList) {
  struct Case {
    const char* list;
    const char* scheme;
    const char* host;
    std::uint16_t port;
    bool bypass;
  };
  const Case cases[] = {
      {"<local>", "http", "intranet", 80, true},
      {"<local>", "http", "www.example.com", 80, false},
      {"<LOCAL>", "http", "box", 80, true},
      {"*.example.com", "http", "www.EXAMPLE.com", 80, true},
      {"*.example.com", "http", "example.com", 80, false},
      {"10.*", "http", "10.1.2.3", 80, true},
      {"a.com;b.com <local>", "http", "b.com", 80, true},
      {"https://*.bank.cn", "http", "www.bank.cn", 80, false},
      {"https://*.bank.cn", "https", "www.bank.cn", 443, true},
      {"host:8080", "http", "host", 8080, true},
      {"host:8080", "http", "host", 80, false},
      {"", "http", "host", 80, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BypassesProxy(c.list, c.scheme, c.host, c.port), c.bypass)
        << c.list << " / " << c.scheme << "://" << c.host << ":" << c.port;
  }
}

TEST(ConnectionSettingsTest, ChooseProxyInWinInetsOrder) {
  using Kind = ProxyChoice::Kind;
  struct Case {
    std::uint32_t flags;
    const char* host;
    Kind kind;
    const char* proxy;
    const char* script;
  };
  const Case cases[] = {
      {proxy_type::kDirect, "www.bank.cn", Kind::kDirect, "", ""},
      {proxy_type::kDirect | proxy_type::kAutoDetect, "www.bank.cn", Kind::kDirect, "", ""},
      {proxy_type::kProxy, "www.bank.cn", Kind::kProxy, "secure:443", ""},
      {proxy_type::kProxy, "intranet", Kind::kDirect, "", ""},  // <local>
      {proxy_type::kProxy, "x.corp.cn", Kind::kDirect, "", ""},
      {proxy_type::kAutoProxyUrl, "www.bank.cn", Kind::kScript, "", "http://127.0.0.1/p.pac"},
      {proxy_type::kAutoProxyUrl | proxy_type::kProxy, "www.bank.cn", Kind::kScript, "secure:443",
       "http://127.0.0.1/p.pac"},
  };
  ConnectionSettings settings;
  settings.proxy_server = "http=web:80;https=secure:443";
  settings.proxy_bypass = "<local>;*.corp.cn";
  settings.auto_config_url = "http://127.0.0.1/p.pac";
  for (const auto& c : cases) {
    settings.flags = c.flags;
    const ProxyChoice choice = ChooseProxy(settings, "https", c.host, 443);
    EXPECT_EQ(choice.kind, c.kind) << c.flags << " " << c.host;
    EXPECT_EQ(choice.proxy, c.proxy) << c.flags << " " << c.host;
    EXPECT_EQ(choice.script_url, c.script) << c.flags << " " << c.host;
  }
  // A script flag without an address is no script.
  settings.flags = proxy_type::kAutoProxyUrl;
  settings.auto_config_url.clear();
  EXPECT_EQ(ChooseProxy(settings, "https", "www.bank.cn", 443).kind, Kind::kDirect);
}

TEST(ConnectionSettingsTest, WildcardMatch) {
  EXPECT_TRUE(WildcardMatch("*", ""));
  EXPECT_TRUE(WildcardMatch("a*b*c", "aXXbYYc"));
  EXPECT_FALSE(WildcardMatch("a*b*c", "aXXbYY"));
  EXPECT_TRUE(WildcardMatch("**x", "abx"));
  EXPECT_FALSE(WildcardMatch("abc", "ab"));
}

}  // namespace
}  // namespace Zerapet::System
