// The reachability probes against loopback servers of the test that answer,
// answer with an error status, refuse, and stall past the probe's limit.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/utf.h"
#include "common/utf16_bytes.h"
#include "net/assistant_http.h"
#include "platform/registry/registry.h"
#include "probes/network_probes.h"
#include "tests/probes/machine_fixture.h"
#include "tests/support/http_test_server.h"

namespace Zerapet::System {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A loopback port where nothing listens: the connection is refused at once.
constexpr std::u16string_view kRefusingUrl = u"http://127.0.0.1:1/";
// How long the stalling server takes to answer: far beyond every limit, so
// that a probe or request that waited for it cannot pass for a prompt one.
constexpr int kStallMs = 30000;
// What "about the limit" allows: the thread's start and the cancellation,
// well short of the stall.
constexpr milliseconds kSlack{3000};

milliseconds Since(steady_clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

class ReachabilityTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.running()); }
  Testing::HttpTestServer server_;
};

struct ProbeCase {
  const char* label;
  std::string path;  // on the test's server; empty: the refusing address
  std::int32_t answer;
};

void PrintTo(const ProbeCase& probe, std::ostream* out) { *out << probe.label; }

class ProbeAnswerTest : public ReachabilityTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeAnswerTest, AnswersWithinTheLimit) {
  const std::u16string url =
      GetParam().path.empty() ? std::u16string(kRefusingUrl) : server_.Url(GetParam().path);
  EXPECT_EQ(ProbeUrlWithin(url, 10000), GetParam().answer);
  EXPECT_EQ(ProbeUrl(url), static_cast<std::uint32_t>(GetParam().answer));
}

INSTANTIATE_TEST_SUITE_P(Servers, ProbeAnswerTest,
                         ::testing::Values(ProbeCase{"Answers", "/size/10", 1},
                                           // Any answer of the server counts.
                                           ProbeCase{"NotFound", "/status/404", 1},
                                           ProbeCase{"ServerError", "/status/500", 1},
                                           ProbeCase{"Refused", "", 0}),
                         [](const auto& param) { return std::string(param.param.label); });

// A probe past its limit answers 0 about when the limit runs out, and its
// cancelled request leaves the agent to the next caller straight away
// instead of holding it until the server answers.
TEST_F(ReachabilityTest, StalledServerAnswersZeroAndFreesTheAgent) {
  const std::u16string stalled = server_.Url("/slow/" + std::to_string(kStallMs));
  constexpr milliseconds kLimit{500};

  const auto probe_start = steady_clock::now();
  EXPECT_EQ(ProbeUrlWithin(stalled, static_cast<std::uint32_t>(kLimit.count())), 0);
  const milliseconds probe_time = Since(probe_start);
  EXPECT_GE(probe_time, kLimit);
  EXPECT_LT(probe_time, kLimit + kSlack);

  Network::AssistantHttp* agent = Network::SharedAssistantHttp();
  ASSERT_NE(agent, nullptr);
  const auto next_start = steady_clock::now();
  std::string body;
  EXPECT_EQ(agent->Get(server_.Url("/size/10"), body), hresult::kOk);
  EXPECT_EQ(body, std::string(10, 'x'));
  EXPECT_LT(Since(next_start), kSlack);

  // A second stalled probe is cut short the same way.
  EXPECT_EQ(ProbeUrlWithin(stalled, static_cast<std::uint32_t>(kLimit.count())), 0);
  EXPECT_EQ(ProbeUrlWithin(server_.Url("/conn"), 10000), 1);
}

// A limit of 0 gives the probe no time at all.
TEST_F(ReachabilityTest, NoTimeAnswersZero) {
  EXPECT_EQ(ProbeUrlWithin(server_.Url("/slow/2000"), 0), 0);
  EXPECT_EQ(ProbeUrlWithin(server_.Url("/size/1"), 10000), 1);
}

class PublicSiteTest : public ReachabilityTest {
 protected:
  void SetPublicSite(std::u16string_view url) {
    Platform::RegistryKey key;
    ASSERT_EQ(machine_.root().registry().CreateKey(Platform::RegistryRoot::kCurrentUser,
                                                   u"Software\\Zerapet\\VlmAssistant\\Settings",
                                                   Platform::reg_access::kAllAccess, key),
              Win32Error::kSuccess);
    ASSERT_EQ(key.SetValue(kPublicSiteUrlValue, Platform::RegType::kSz, Utf16LeBytes(url)),
              Win32Error::kSuccess);
  }
  MachineFixture machine_{"win7-sp1-x64"};
};

TEST_F(PublicSiteTest, TheSettingNamesTheSite) {
  ASSERT_TRUE(machine_.ready());
  EXPECT_EQ(PublicSiteUrl(), kDefaultPublicSiteUrl);
  SetPublicSite(server_.Url("/status/404"));
  EXPECT_EQ(PublicSiteUrl(), server_.Url("/status/404"));
  EXPECT_EQ(ProbePublicSite(4000), 1);
  SetPublicSite(kRefusingUrl);
  EXPECT_EQ(ProbePublicSite(4000), 0);
  // An empty setting is no setting.
  SetPublicSite(u"");
  EXPECT_EQ(PublicSiteUrl(), kDefaultPublicSiteUrl);
}

}  // namespace
}  // namespace Zerapet::System
