// The dialog's pure rules: page addresses, the key filter, res: paths and
// their MIME types.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/window/bridge_request.h"
#include "ui/window/bridge_script.h"
#include "ui/window/key_filter.h"
#include "ui/window/page_address.h"
#include "ui/window/resource_path.h"

namespace Zerapet::UI {
namespace {

using Platform::KeyPress;
using Platform::WindowKey;

// Both fields are compared as exact text, so expected must spell out the full normalised form,
// scheme and slashes included.
struct NormaliseCase {
  std::string address;
  std::string expected;
};

TEST(PageAddressTest, NormalisesAddresses) {
  const std::vector<NormaliseCase> cases = {
      {"res:///129", "res:///129"},
      {"RES:///129#top", "res:///129"},
      {"http://Example.COM/a#b#c", "http://example.com/a#b"},
      {"file:///TMP/Page.HTML", "file:///tmp/page.html"},
      {"/tmp/Page.html", "file:///tmp/page.html"},
      {"C:\\Dir\\Page.htm", "file:///c:/dir/page.htm"},
      {"#", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalisePageAddress(c.address), c.expected) << c.address;
  }
}

// The first field stands for the page already shown and the second for where navigation wants to
// go; the slash rows try both directions.
struct SamePageCase {
  std::string remembered;
  std::string target;
  bool same;
};

TEST(PageAddressTest, SamePageIgnoresFragmentCaseAndTrailingSlash) {
  const std::vector<SamePageCase> cases = {
      {"res:///129", "res:///129#", true},
      {"res:///129", "RES:///129#section", true},
      {"http://host/dir", "http://host/dir/", true},
      {"http://host/dir/", "http://host/dir", true},
      {"file:///tmp/p.html", "/tmp/P.html", true},
      {"res:///129", "res:///130", false},
      {"http://host/dir", "http://host/dir/x", false},
      {"http://host/a?x=1", "http://host/a?x=2", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSamePage(c.remembered, c.target), c.same) << c.remembered << " vs " << c.target;
  }
}

TEST(PageAddressTest, OnlyResAndFilePagesAreTrusted) {
  EXPECT_TRUE(IsTrustedPageAddress("res:///129"));
  EXPECT_TRUE(IsTrustedPageAddress("RES:///129"));
  EXPECT_TRUE(IsTrustedPageAddress("file:///tmp/x.html"));
  // A loopback host gets no exception: the scheme alone decides.
  EXPECT_FALSE(IsTrustedPageAddress("http://127.0.0.1/"));
  EXPECT_FALSE(IsTrustedPageAddress("https://bank.example/"));
  EXPECT_FALSE(IsTrustedPageAddress("data:text/html,x"));
  EXPECT_FALSE(IsTrustedPageAddress("about:blank"));
  // The scheme must match as a whole. "resource" begins with "res", so a prefix test that left out
  // the colon would wrongly accept this address.
  EXPECT_FALSE(IsTrustedPageAddress("resource:///x"));
  EXPECT_FALSE(IsTrustedPageAddress("no scheme"));
}

// The label only names the row in a failure message; the filter sees nothing but press.
struct KeyCase {
  const char* label;
  KeyPress press;
  bool swallowed;
};

// For a named key the character field is 0. The last flag of KeyPress stays false here and in
// Letter, so no row below exercises it.
KeyPress Key(WindowKey key, bool ctrl = false, bool alt = false) {
  return KeyPress{key, 0, ctrl, alt, false};
}
// Letters share the one key value kCharacter, so the filter has to read the character as well to
// tell Ctrl+P from Ctrl+C.
KeyPress Letter(char32_t c, bool ctrl = false, bool alt = false) {
  return KeyPress{WindowKey::kCharacter, c, ctrl, alt, false};
}

// Modifiers matter differently per key: F5 is swallowed with or without Ctrl, the arrows only with
// Alt, and the listed letters only with Ctrl. Ctrl+C and Ctrl+A must pass, or copying and
// selecting all would stop working in the page.
TEST(KeyFilterTest, SwallowsTheBrowserKeysOnly) {
  const std::vector<KeyCase> cases = {
      {"Esc", Key(WindowKey::kEscape), true},
      {"F1", Key(WindowKey::kF1), true},
      {"F5", Key(WindowKey::kF5), true},
      {"Ctrl+F5", Key(WindowKey::kF5, true), true},
      {"Alt+Left", Key(WindowKey::kLeft, false, true), true},
      {"Alt+Right", Key(WindowKey::kRight, false, true), true},
      {"Left", Key(WindowKey::kLeft), false},
      {"Ctrl+Right", Key(WindowKey::kRight, true), false},
      {"Ctrl+D", Letter(U'd', true), true},
      {"Ctrl+L", Letter(U'l', true), true},
      {"Ctrl+N", Letter(U'n', true), true},
      {"Ctrl+O", Letter(U'o', true), true},
      {"Ctrl+P", Letter(U'p', true), true},
      {"Ctrl+S", Letter(U's', true), true},
      {"Ctrl+C", Letter(U'c', true), false},
      {"Ctrl+A", Letter(U'a', true), false},
      {"P", Letter(U'p'), false},
      {"Alt+P", Letter(U'p', false, true), false},
      {"Enter", Key(WindowKey::kReturn), false},
      {"other", Key(WindowKey::kOther), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSwallowedKey(c.press), c.swallowed) << c.label;
}

// When valid is false the last three fields are never compared, so those rows leave them empty.
struct PathCase {
  std::string path;
  bool valid;
  std::string type;
  std::string name;
  std::string mime;
};

// One segment is a name of type HTML, so "/129" gives HTML and "129". With two segments the first
// is the type and the second the name, both upper-cased. An empty name or a third segment is
// refused. An extension outside the known ones, such as ".cer", falls back to
// application/octet-stream.
TEST(ResourcePathTest, ParsesPathsAndTellsMimeTypes) {
  const std::vector<PathCase> cases = {
      {"/129", true, "HTML", "129", "text/html; charset=utf-8"},
      {"/page", true, "HTML", "PAGE", "text/html; charset=utf-8"},
      {"/css/css.css", true, "CSS", "CSS.CSS", "text/css; charset=utf-8"},
      {"/js/page.js", true, "JS", "PAGE.JS", "application/javascript; charset=utf-8"},
      {"/images/logo.svg", true, "IMAGES", "LOGO.SVG", "image/svg+xml"},
      {"/images/a.PNG", true, "IMAGES", "A.PNG", "image/png"},
      {"/images/a.jpg", true, "IMAGES", "A.JPG", "image/jpeg"},
      {"/images/a.gif", true, "IMAGES", "A.GIF", "image/gif"},
      {"/html/x.html", true, "HTML", "X.HTML", "text/html; charset=utf-8"},
      {"/cert/root.cer", true, "CERT", "ROOT.CER", "application/octet-stream"},
      {"/", false, "", "", ""},
      {"", false, "", "", ""},
      {"/css/", false, "", "", ""},
      {"/a/b/c.css", false, "", "", ""},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseResourcePath(c.path);
    // A mismatch ends the whole test here, leaving later rows unchecked, because the lines below
    // dereference parsed.
    ASSERT_EQ(parsed.has_value(), c.valid) << c.path;
    if (!parsed) continue;
    EXPECT_EQ(parsed->type, c.type) << c.path;
    EXPECT_EQ(parsed->name, c.name) << c.path;
    // The MIME type is worked out from the parsed path, whose name is already upper-case: "a.PNG"
    // arrives as "A.PNG" and must still give image/png.
    EXPECT_EQ(ResourceMimeType(*parsed), c.mime) << c.path;
  }
}

}  // namespace
}  // namespace Zerapet::UI

namespace Zerapet::UI {
namespace {

// What the page sends is untrusted: only well-formed requests decode.
TEST(BridgeRequestTest, DecodesWellFormedRequestsOnly) {
  // An object reference has three states: absent (has_object false), a whole number (has_object
  // true with an id), and present but unusable (has_object true, no id).
  struct Case {
    std::string text;
    bool decodes;
    std::u16string method;
    bool has_object;
    std::optional<long long> object_id;
    std::size_t arg_count;
  };
  // A request needs a string "m" and an array "a", which may be empty. A bad "o" does not refuse
  // the request: "7" as text and 1.5 both decode, but without an id.
  const std::vector<Case> cases = {
      {R"({"m":"callc","a":["get_data","bank_url"]})", true, u"callc", false, std::nullopt, 2},
      {R"({"m":"asyncallc","a":[]})", true, u"asyncallc", false, std::nullopt, 0},
      {R"({"m":"call","o":7,"a":[1]})", true, u"call", true, 7, 1},
      {R"({"m":"call","o":"7","a":[1]})", true, u"call", true, std::nullopt, 1},
      {R"({"m":"call","o":1.5,"a":[]})", true, u"call", true, std::nullopt, 0},
      {R"({"a":[1]})", false, u"", false, std::nullopt, 0},
      {R"({"m":"callc"})", false, u"", false, std::nullopt, 0},
      {R"({"m":"callc","a":{"0":1}})", false, u"", false, std::nullopt, 0},
      {R"({"m":5,"a":[]})", false, u"", false, std::nullopt, 0},
      {R"(["callc"])", false, u"", false, std::nullopt, 0},
      {R"({"m":"callc","a":[)", false, u"", false, std::nullopt, 0},
      {"", false, u"", false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    // Names the input in each failure of this pass, since the checks below don't print it
    // themselves.
    SCOPED_TRACE(c.text);
    const auto request = ParseBridgeRequest(c.text);
    ASSERT_EQ(request.has_value(), c.decodes);
    if (!request) continue;
    EXPECT_EQ(request->method, c.method);
    EXPECT_EQ(request->has_object, c.has_object);
    EXPECT_EQ(request->object_id, c.object_id);
    EXPECT_EQ(request->args.size(), c.arg_count);
  }
}

TEST(BridgeRequestTest, DecodesElementEvents) {
  const auto click = ParseWindowMessage(R"({"e":"click","id":"ui_close"})");
  ASSERT_TRUE(click.has_value());
  EXPECT_EQ(click->event, "click");
  EXPECT_EQ(click->element_id, "ui_close");
  // An id that is not a string is dropped and the event still decodes, unlike a missing "e", which
  // refuses the message.
  const auto unnamed = ParseWindowMessage(R"({"e":"title","id":5})");
  ASSERT_TRUE(unnamed.has_value());
  EXPECT_FALSE(unnamed->element_id.has_value());
  EXPECT_FALSE(ParseWindowMessage(R"({"id":"ui_close"})").has_value());
  EXPECT_FALSE(ParseWindowMessage("not json").has_value());
}

// The key decodes when it is a string; anything else is no key at all.
TEST(BridgeRequestTest, CarriesTheKeyOnlyAsAString) {
  EXPECT_EQ(ParseBridgeRequest(R"({"k":"abc","m":"callc","a":[]})")->key, "abc");
  // A key of the wrong type doesn't refuse the request; it reads as "", just as a missing key
  // does.
  EXPECT_EQ(ParseBridgeRequest(R"({"k":7,"m":"callc","a":[]})")->key, "");
  EXPECT_EQ(ParseBridgeRequest(R"({"m":"callc","a":[]})")->key, "");
  EXPECT_EQ(ParseWindowMessage(R"({"k":"abc","e":"title"})")->key, "abc");
  EXPECT_EQ(ParseWindowMessage(R"({"k":["abc"],"e":"title"})")->key, "");
}

TEST(BridgeKeyTest, KeysAreFreshAndMatchOnlyThemselves) {
  const std::string key = MakeBridgeKey();
  EXPECT_EQ(key.size(), 32u);
  EXPECT_NE(MakeBridgeKey(), key);
  EXPECT_TRUE(BridgeKeyMatches(key, key));
  std::string other = key;
  // The last character is replaced by one sure to differ, whatever the random key ends in: '0'
  // becomes '1' and anything else becomes '0'. Only a comparison that reaches the end notices it.
  other.back() = other.back() == '0' ? '1' : '0';
  EXPECT_FALSE(BridgeKeyMatches(key, other));
  // Dropping the first character leaves 31 of 32, so a difference in length has to fail too.
  EXPECT_FALSE(BridgeKeyMatches(key, key.substr(1)));
  EXPECT_FALSE(BridgeKeyMatches(key, ""));
  // A message without a key carries "", so two empty strings must not match; otherwise an unset
  // key would accept such messages.
  EXPECT_FALSE(BridgeKeyMatches("", ""));
}

}  // namespace
}  // namespace Zerapet::UI
