// Splitting addresses the way the agent's WinHttpCrackUrl call does.
#include "net/url_parts.h"

#include <gtest/gtest.h>

#include "common/utf.h"

namespace Zerapet::Network {
namespace {

// One address and the parts it must split into. The extra part holds query and fragment together,
// with their leading mark, and a part the address lacks is an empty string.
struct SplitCase {
  std::u16string url;
  std::u16string host;
  std::u16string path;
  std::u16string extra;
  std::uint16_t port;
  bool secure;
};

TEST(CrackUrlTest, SplitsAbsoluteAddresses) {
  const SplitCase cases[] = {
      {u"http://a.cn/x/y.xml", u"a.cn", u"/x/y.xml", u"", 80, false},
      {u"HTTPS://A.cn", u"A.cn", u"", u"", 443, true},
      {u"https://a.cn:8443/p?q=1#f", u"a.cn", u"/p", u"?q=1#f", 8443, true},
      {u"http://user:pw@a.cn:81/p", u"a.cn", u"/p", u"", 81, false},
      {u"http://a.cn?q/p", u"a.cn", u"", u"?q/p", 80, false},
      {u"http://a.cn#f", u"a.cn", u"", u"#f", 80, false},
      {u"http://[::1]:8080/v6", u"[::1]", u"/v6", u"", 8080, false},
      {u"http://[::1]/v6", u"[::1]", u"/v6", u"", 80, false},
      {u"http://配置.cn/配置", u"配置.cn", u"/配置", u"", 80, false},
  };
  for (const SplitCase& c : cases) {
    const auto parts = CrackUrl(c.url);
    ASSERT_TRUE(parts) << Utf16ToUtf8(c.url);
    EXPECT_EQ(parts->host, c.host) << Utf16ToUtf8(c.url);
    EXPECT_EQ(parts->port, c.port) << Utf16ToUtf8(c.url);
    EXPECT_EQ(parts->path, c.path) << Utf16ToUtf8(c.url);
    EXPECT_EQ(parts->extra, c.extra) << Utf16ToUtf8(c.url);
    EXPECT_EQ(parts->secure, c.secure) << Utf16ToUtf8(c.url);
  }
}

// Components have the room of the agent's buffers: a host of 99 characters
// fits, 100 do not; a path of 511 fits, 512 do not.
TEST(CrackUrlTest, RefusesWhatDoesNotSplitOrFit) {
  // The slash counts towards the path, so 511 letters after it make 512 and are refused, while the
  // 510 below make 511 and fit. The query case counts its question mark the same way.
  const std::u16string refused[] = {
      u"ftp://a.cn/",
      u"http:/a.cn/",
      u"http://",
      u"http://:80/",
      u"http://a.cn:/",
      u"http://a.cn:0/",
      u"http://a.cn:65536/",
      u"http://a.cn:8x/",
      u"http://" + std::u16string(100, u'h') + u"/",
      u"http://a.cn/" + std::u16string(511, u'p'),
      u"http://a.cn/?" + std::u16string(511, u'q'),
  };
  for (const std::u16string& url : refused) EXPECT_FALSE(CrackUrl(url)) << Utf16ToUtf8(url);
  EXPECT_TRUE(CrackUrl(u"http://" + std::u16string(99, u'h') + u"/"));
  EXPECT_TRUE(CrackUrl(u"http://a.cn/" + std::u16string(510, u'p')));
  EXPECT_TRUE(CrackUrl(u"http://a.cn:65535/"));
}

TEST(CrackUrlTest, AbsoluteWebUrlPrefix) {
  EXPECT_TRUE(IsAbsoluteWebUrl(u"hTtPs://x"));
  EXPECT_TRUE(IsAbsoluteWebUrl(u"http://"));
  EXPECT_FALSE(IsAbsoluteWebUrl(u"http:/x"));
  EXPECT_FALSE(IsAbsoluteWebUrl(u"httpx://x"));
  EXPECT_FALSE(IsAbsoluteWebUrl(u"/path"));
}

}  // namespace
}  // namespace Zerapet::Network
