// Proxy configuration scripts run by the real evaluator program, and the
// reading of their answers.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "net/pac_evaluator.h"
#include "net/pac_functions.h"
#include "net/pac_result.h"

namespace Zerapet::Network {
namespace {

// Short, because the endless scripts below use it up in full.
constexpr auto kTimeLimit = std::chrono::milliseconds(800);

PacEvaluatorOptions Options() { return {VLM_PAC_EVALUATOR_PROGRAM, kTimeLimit}; }

// Turns a decision into one string, so that a table row can state it. "(none)" means that there
// was no usable answer, which differs from an explicit DIRECT.
std::string Describe(const std::optional<PacDecision>& decision) {
  if (!decision) return "(none)";
  return decision->direct ? "DIRECT" : "PROXY " + decision->proxy;
}

// ---------------------------------------------------------------- answers

struct ResultCase {
  const char* answer;
  const char* expected;  // as Describe gives it
};

// Entries are read from left to right and the first usable one wins. PROXY and HTTP count in any
// case and get port 80 when none is given; SOCKS and HTTPS entries are passed over. So are entries
// with a port of 0, 70000 or "x", a user name, a path or an empty host, until DIRECT is reached.
// "DIRECT x" is not DIRECT, and with nothing else in the list the result is "(none)".
TEST(PacResultTest, PicksTheFirstUsableEntry) {
  const ResultCase cases[] = {
      {"DIRECT", "DIRECT"},
      {"PROXY proxy.example:8080", "PROXY proxy.example:8080"},
      {"  proxy   p:3128 ;DIRECT", "PROXY p:3128"},
      {"PROXY p", "PROXY p:80"},
      {"HTTP p:81", "PROXY p:81"},
      {"PROXY [::1]:8080", "PROXY [::1]:8080"},
      {"SOCKS s:1080; PROXY p:3128", "PROXY p:3128"},
      {"HTTPS h:443; DIRECT", "DIRECT"},
      {"PROXY p:0; PROXY p:70000; PROXY p:x; PROXY a b:1; DIRECT", "DIRECT"},
      {"PROXY user@p:1; PROXY p/x:1; PROXY :1; PROXY p:; DIRECT", "DIRECT"},
      {";;DIRECT;", "DIRECT"},
      {"DIRECT x", "(none)"},
      {"", "(none)"},
      {"SOCKS5 s:1080", "(none)"},
      {"garbage", "(none)"},
  };
  for (const ResultCase& c : cases) {
    EXPECT_EQ(Describe(ParsePacResult(c.answer)), c.expected) << c.answer;
  }
}

// ---------------------------------------------------------------- scripts

struct ScriptCase {
  const char* label;
  const char* body;  // the body of FindProxyForURL(url, host)
  const char* url;
  // Handed to the script as given, not derived from the URL, so a case can choose both freely.
  const char* host;
  const char* expected;
};

// The line break before the closing brace keeps a body that ends in a line comment from swallowing
// the brace.
std::string ScriptOf(const char* body) {
  return std::string("function FindProxyForURL(url, host) {\n") + body + "\n}\n";
}

// The standard functions, each in a case where it decides.
TEST(PacScriptTest, StandardFunctionsDecide) {
  const ScriptCase cases[] = {
      {"by host", "return host == 'a.example' ? 'PROXY pa:1' : 'DIRECT';", "http://a.example/x",
       "a.example", "PROXY pa:1"},
      {"by url", "return url.indexOf('/via/') >= 0 ? 'PROXY pu:2' : 'DIRECT';",
       "http://b.example/via/x", "b.example", "PROXY pu:2"},
      {"isPlainHostName", "return isPlainHostName(host) ? 'DIRECT' : 'PROXY p:1';",
       "http://intranet/", "intranet", "DIRECT"},
      {"dnsDomainIs", "return dnsDomainIs(host, '.bank.cn') ? 'PROXY p:3' : 'DIRECT';",
       "http://WWW.Bank.CN/", "WWW.Bank.CN", "PROXY p:3"},
      {"localHostOrDomainIs",
       "return localHostOrDomainIs(host, 'www.bank.cn') && !localHostOrDomainIs('home', "
       "'www.bank.cn') ? 'PROXY p:4' : 'DIRECT';",
       "http://www/", "www", "PROXY p:4"},
      {"dnsDomainLevels", "return 'PROXY p:' + (10 + dnsDomainLevels(host));", "http://a.b.c/",
       "a.b.c", "PROXY p:12"},
      {"shExpMatch",
       "return shExpMatch(url, 'http://*.cn/a?c*') && !shExpMatch('x.cn', '*.com') ? "
       "'PROXY p:5' : 'DIRECT';",
       "http://q.cn/abc/d", "q.cn", "PROXY p:5"},
      {"isInNet by address",
       "return isInNet(host, '10.1.0.0', '255.255.0.0') ? 'PROXY p:6' : 'DIRECT';",
       "http://10.1.2.3/", "10.1.2.3", "PROXY p:6"},
      {"isInNet outside",
       "return isInNet(host, '10.1.0.0', '255.255.0.0') ? 'PROXY p:6' : 'DIRECT';",
       "http://10.2.0.1/", "10.2.0.1", "DIRECT"},
      {"dnsResolve and isInNet by name",
       "return dnsResolve(host) == '127.0.0.1' && isInNet(host, '127.0.0.0', '255.0.0.0') && "
       "isResolvable(host) ? 'PROXY p:7' : 'DIRECT';",
       "http://localhost/", "localhost", "PROXY p:7"},
      {"myIpAddress",
       "return /^\\d+\\.\\d+\\.\\d+\\.\\d+$/.test(myIpAddress()) ? 'PROXY p:8' : 'DIRECT';",
       "http://a/", "a", "PROXY p:8"},
      {"whole ranges",
       "return weekdayRange('SUN', 'SAT') && weekdayRange('MON', 'SUN', 'GMT') && "
       "dateRange('JAN', 'DEC') && dateRange(1, 31) && dateRange(1, 'JAN', 31, 'DEC') && "
       "dateRange(1970, 2999) && timeRange(0, 0, 0, 23, 59, 59) && timeRange(0, 24) "
       "? 'PROXY p:9' : 'DIRECT';",
       "http://a/", "a", "PROXY p:9"},
      {"empty ranges",
       "return dateRange(1900, 1901) || dateRange('FEB', 30) || weekdayRange('XYZ') || "
       "timeRange() || dateRange() ? 'PROXY p:10' : 'DIRECT';",
       "http://a/", "a", "DIRECT"},
      {"list", "return 'SOCKS s:1; PROXY p:11; DIRECT';", "http://a/", "a", "PROXY p:11"},
  };
  for (const ScriptCase& c : cases) {
    // A new script object for each row, so that no state carries over from one case to the next.
    PacScript script(Options(), ScriptOf(c.body));
    EXPECT_EQ(Describe(script.FindProxy(c.url, c.host)), c.expected) << c.label;
  }
}

// One evaluator serves request after request with the script loaded once.
TEST(PacScriptTest, LoadedOnceForManyRequests) {
  // The counter is a global of the script. Loading it again for each request would set it back to
  // 0 and give port 1001 every time.
  PacScript script(Options(),
                   "var calls = 0;\n" + ScriptOf("calls++; return 'PROXY p:' + (1000 + calls);"));
  EXPECT_EQ(Describe(script.FindProxy("http://a/", "a")), "PROXY p:1001");
  EXPECT_EQ(Describe(script.FindProxy("http://b/", "b")), "PROXY p:1002");
  EXPECT_EQ(Describe(script.FindProxy("http://c/", "c")), "PROXY p:1003");
}

struct FailingCase {
  const char* label;
  std::string script;
  bool given_up;  // the script is not run again
};

// A script that does not work gives no answer (the request then goes
// directly) within the time limit, and never hangs the caller.
TEST(PacScriptTest, FailingScriptsGiveNoAnswerInTime) {
  // The last column draws the line: a script is given up when loading it fails or when a call runs
  // over the time limit. One that loads but throws, returns no string or names no usable proxy
  // stays in use, since another request may go better. Endless recursion belongs there too, as the
  // engine ends it with an ordinary exception.
  const FailingCase cases[] = {
      {"not JavaScript", "<html><body>Proxy settings</body></html>", true},
      {"throws while loading", "throw new Error('broken');", true},
      {"loops while loading", "while (true) {}", true},
      {"no function", "var x = 1;", false},
      {"throws", ScriptOf("throw new Error('no');"), false},
      {"answers no string", ScriptOf("return 42;"), false},
      {"answers nothing usable", ScriptOf("return 'SOCKS s:1080';"), false},
      {"loops", ScriptOf("for (;;) {}"), true},
      {"recurses", ScriptOf("return FindProxyForURL(url, host);"), false},
  };
  for (const FailingCase& c : cases) {
    PacScript script(Options(), c.script);
    const auto start = std::chrono::steady_clock::now();
    // This first call covers both the loading and the run, so either kind of failure shows here.
    // With the limit of 800 ms the bound below comes to 6.6 seconds.
    EXPECT_EQ(Describe(script.FindProxy("http://a/", "a")), "(none)") << c.label;
    // Loading and one call, each within the limit, and the start of the
    // evaluator: well under this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * kTimeLimit + std::chrono::seconds(5))
        << c.label;
    EXPECT_EQ(script.usable(), !c.given_up) << c.label;
    // The second request must give the same result, whether the script is run again or has been
    // given up.
    EXPECT_EQ(Describe(script.FindProxy("http://a/", "a")), "(none)") << c.label;
  }
}

// A script that throws for one host still answers for the others.
TEST(PacScriptTest, AScriptThatThrowsForOneHostStillServesOthers) {
  // Throws a plain number instead of an Error object. The second request goes to the same script
  // object, so the first must not have made it unusable.
  PacScript script(Options(), ScriptOf("if (host == 'bad') throw 1; return 'PROXY p:1';"));
  EXPECT_EQ(Describe(script.FindProxy("http://bad/", "bad")), "(none)");
  EXPECT_EQ(Describe(script.FindProxy("http://good/", "good")), "PROXY p:1");
}

TEST(PacScriptTest, NoEvaluatorProgramGivesNoAnswer) {
  // Both scripts would answer DIRECT if they ran, so "(none)" shows that no answer is made up when
  // the evaluator cannot be started.
  PacScript missing({"/nonexistent/vlm-pac-eval", kTimeLimit}, ScriptOf("return 'DIRECT';"));
  EXPECT_EQ(Describe(missing.FindProxy("http://a/", "a")), "(none)");
  PacScript unnamed({"", kTimeLimit}, ScriptOf("return 'DIRECT';"));
  EXPECT_EQ(Describe(unnamed.FindProxy("http://a/", "a")), "(none)");
}

// Text with line breaks and bytes beyond ASCII reaches the script whole.
TEST(PacScriptTest, ArgumentsArriveWhole) {
  // The doubled backslashes leave the escapes for JavaScript to read, so the script compares with
  // U+4E2D and a real line break. The URL passed below holds the same character as the UTF-8 bytes
  // E4 B8 AD. Text cut at the line break, or bytes taken one by one as characters, would give
  // "PROXY wrong:1" instead.
  PacScript script(Options(),
                   ScriptOf("return url == 'http://h/\\u4e2d?a\\nb' && host == 'h' ? 'DIRECT' : "
                            "'PROXY wrong:1';"));
  EXPECT_EQ(Describe(script.FindProxy("http://h/\xe4\xb8\xad?a\nb", "h")), "DIRECT");
}

}  // namespace
}  // namespace Zerapet::Network
