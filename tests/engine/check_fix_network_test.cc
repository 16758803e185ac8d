// The DNS and reachability checks on this machine: addresses written so
// that the resolver answers without asking anyone, and a loopback listener
// of the test. (Names with several addresses from a DNS server of the
// test's own: tests/probes/network_namespace_test.cc.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/check_fix.h"
#include "engine/check_fix_dns.h"
#include "engine/check_fix_url.h"
#include "probes/connection_settings.h"
#include "probes/connection_settings_store.h"
#include "tests/engine/check_fix_test_support.h"
#include "tests/support/http_test_server.h"

namespace Zerapet::Assistant {
namespace {

using Testing::Entry;

struct DnsCase {
  const char* label;
  std::string host;
  std::string accepted;  // the "ip" attribute
  CheckResult answer;
};

void PrintTo(const DnsCase& c, std::ostream* out) { *out << c.label; }

class CheckFixDnsTest : public Testing::CheckFixFixture,
                        public ::testing::WithParamInterface<DnsCase> {};

// "0x7f000001" holds letters, so it is a name; the resolver reads it as the
// number 127.0.0.1 without a lookup.
TEST_P(CheckFixDnsTest, EveryAddressMustBeAccepted) {
  ConfigEntry entry = Entry(GetParam().host, {{"ip", GetParam().accepted}});
  EXPECT_EQ(CheckFixDns().Check(entry), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, CheckFixDnsTest,
    ::testing::Values(DnsCase{"Accepted", "0x7f000001", "127.0.0.1", 2},
                      DnsCase{"AmongSeveral", "0x7f000001", "10.0.0.1|127.0.0.1|10.0.0.2", 2},
                      DnsCase{"TrailingBarDropped", "0x7f000001", "127.0.0.1|", 2},
                      DnsCase{"NotAccepted", "0x7f000001", "127.0.0.2", -2},
                      // Compared as text: another spelling of the address is another address.
                      DnsCase{"SpelledOtherwise", "0x7f000001", "127.000.000.001", -2},
                      DnsCase{"NoneAccepted", "0x7f000001", "", -2},
                      DnsCase{"EmptyMiddlePart", "0x7f000001", "10.0.0.1||127.0.0.1", 2},
                      // Nothing resolved fails even against an empty list.
                      DnsCase{"EmptyName", "", "", -2}),
    [](const auto& param) { return std::string(param.param.label); });

using CheckFixDnsProxyTest = Testing::CheckFixFixture;

// While Internet Explorer uses a proxy server or a configuration script,
// the names are the proxy's to resolve: not possible here.
TEST_F(CheckFixDnsProxyTest, NotPossibleUnderAProxy) {
  ConfigEntry entry = Entry("0x7f000001", {{"ip", "127.0.0.1"}});
  CheckFixDns check;
  EXPECT_EQ(check.Check(entry), 2);
  for (const std::uint32_t flags :
       {System::proxy_type::kDirect | System::proxy_type::kProxy,
        System::proxy_type::kDirect | System::proxy_type::kAutoProxyUrl}) {
    System::ConnectionSettings settings;
    ASSERT_EQ(System::ReadConnectionSettings(u"", settings), hresult::kOk);
    settings.flags = flags;
    settings.proxy_server = "127.0.0.1:3128";
    settings.auto_config_url = "http://127.0.0.1/proxy.pac";
    ASSERT_EQ(System::WriteConnectionSettings(u"", settings), hresult::kOk);
    EXPECT_EQ(check.Check(entry), -1) << flags;
  }
  EXPECT_EQ(check.Fix(entry), -1);
}

class CheckFixUrlTest : public Testing::CheckFixFixture {
 protected:
  void SetUp() override {
    Testing::CheckFixFixture::SetUp();
    ASSERT_TRUE(server_.running());
  }
  std::string At(std::string_view scheme, std::string_view path) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(server_.port()) +
           std::string(path);
  }
  Zerapet::Testing::HttpTestServer server_;
};

// Only a connection is made: the scheme's protocol is never spoken, so an
// https address of a plain HTTP server and a path that does not exist pass.
TEST_F(CheckFixUrlTest, PassesWhenAConnectionCanBeMade) {
  CheckFixUrl check;
  for (const std::string& address :
       {At("http", "/size/1"), At("HTTP", "/missing?q=1#f"), At("https", "/")}) {
    ConfigEntry entry = Entry(address);
    EXPECT_EQ(check.Check(entry), 2) << address;
    EXPECT_EQ(check.Fix(entry), -1) << address;
  }
}

TEST_F(CheckFixUrlTest, FailsWhenNoneCanBeMadeOrTheAddressIsNotOne) {
  CheckFixUrl check;
  for (const char* address : {"http://127.0.0.1:1/",  // refused: nothing listens there
                              "http://127.0.0.1:0/", "http://127.0.0.1:99999/", "ftp://127.0.0.1/",
                              "127.0.0.1", "http:///path", ""}) {
    ConfigEntry entry = Entry(address);
    EXPECT_EQ(check.Check(entry), -2) << address;
  }
}

// Both are in the table, and a list of each type runs through it.
TEST_F(CheckFixUrlTest, ListsOfBothTypesRunThroughTheTable) {
  ASSERT_NE(GetCheckFix("dns"), nullptr);
  ASSERT_NE(GetCheckFix("url"), nullptr);
  CheckList urls{"url", {Entry(At("http", "/")), Entry("http://127.0.0.1:1/")}};
  EXPECT_EQ(RunListCheck(urls, false), -2);
  EXPECT_EQ(urls.entries[0].status, 2);
  EXPECT_EQ(urls.entries[1].status, -2);
  EXPECT_EQ(RunListFix(urls), -1);

  CheckList names{"dns", {Entry("0x7f000001", {{"ip", "127.0.0.1"}})}};
  EXPECT_EQ(RunListCheck(names, true), 2);
}

}  // namespace
}  // namespace Zerapet::Assistant
