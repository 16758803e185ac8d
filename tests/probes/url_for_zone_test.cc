/*
 * Feeds SplitUrlForZone a table of URLs and checks the parts it returns, then a list of texts for
 * which it must return nothing. The accepted rows fix kind, scheme, host and port for web, local
 * path, share and opaque forms. A failed check prints the URL, converted to UTF-8 because the
 * table holds UTF-16.
 */
#include "probes/url_for_zone.h"

#include <gtest/gtest.h>

#include "common/utf.h"

namespace Zerapet::System {
namespace {

using Kind = UrlForZone::Kind;

TEST(UrlForZoneTest, Splits) {
  struct Case {
    const char16_t* url;
    Kind kind;
    const char* scheme;
    const char* host;
    // 0 where the URL gives no port; the scheme's default is not filled in.
    std::uint16_t port;
  };
  const Case cases[] = {
      {u"HTTPS://user:pw@WWW.Bank.com.cn:8443/a?b#c", Kind::kHost, "https", "www.bank.com.cn",
       8443},
      {u"http://example.com./", Kind::kHost, "http", "example.com", 0},
      {u"http://[::1]:8080/", Kind::kHost, "http", "::1", 8080},
      {u"http://host?q", Kind::kHost, "http", "host", 0},
      {u"http:\\\\host\\x", Kind::kHost, "http", "host", 0},
      {u"C:\\x", Kind::kLocalPath, "file", "", 0},
      {u"d:", Kind::kLocalPath, "file", "", 0},
      {u"file:C:\\x", Kind::kLocalPath, "file", "", 0},
      {u"file:///C:/x", Kind::kLocalPath, "file", "", 0},
      {u"file://localhost/C:/x", Kind::kLocalPath, "file", "", 0},
      {u"file://Server/share", Kind::kUnc, "file", "server", 0},
      {u"\\\\Server\\share", Kind::kUnc, "file", "server", 0},
      {u"mailto:a@b.c", Kind::kOpaque, "mailto", "", 0},
  };
  for (const auto& c : cases) {
    const auto parts = SplitUrlForZone(c.url);
    // Ends the test on failure, because the lines below dereference `parts`.
    ASSERT_TRUE(parts.has_value()) << Utf16ToUtf8(c.url);
    EXPECT_EQ(parts->kind, c.kind) << Utf16ToUtf8(c.url);
    EXPECT_EQ(parts->scheme, c.scheme) << Utf16ToUtf8(c.url);
    EXPECT_EQ(parts->host, c.host) << Utf16ToUtf8(c.url);
    EXPECT_EQ(parts->port, c.port) << Utf16ToUtf8(c.url);
  }
}

TEST(UrlForZoneTest, Refuses) {
  // 65536 is one more than the 16-bit port can hold, and a bare host name is refused for want of a
  // scheme.
  for (const char16_t* url :
       {u"", u"x", u"www.example.com", u"1http://x", u"ht tp://x", u"http://", u"http://:80/",
        u"http://[::1", u"http://h:80x/", u"http://h:65536/", u"\\\\", u"\\\\\\x"}) {
    EXPECT_FALSE(SplitUrlForZone(url).has_value()) << Utf16ToUtf8(url);
  }
}

}  // namespace
}  // namespace Zerapet::System
