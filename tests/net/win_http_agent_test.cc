// The HTTP agent against loopback HTTP and HTTPS servers of the test.
#include "net/win_http_agent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/utf.h"
#include "net/assistant_http.h"
#include "net/root_store_ca_source.h"
#include "platform/certificate_store.h"
#include "platform/current_environment.h"
#include "platform/message_presenter.h"
#include "platform/x509_certificate.h"
#include "probes/internet_settings.h"
#include "tests/support/http_test_server.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Network {
namespace {

using Testing::HttpTestServer;

HResult WinHttp(std::uint32_t error) { return HResultFromWin32(error); }

// A file that cannot be opened reads as an empty string, so tests for a missing file ask the file
// system instead.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opening for output truncates, so earlier content is replaced rather than appended to.
void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Counts the hooks and can refuse statuses.
class RecordingAgent : public CWinHttpAgent {
 public:
  using CWinHttpAgent::CWinHttpAgent;
  void OnConnectionOpened(CWinHttpConnect& /*connection*/) override { ++connections; }
  void OnRequestOpened(CWinHttpRequest& request) override { paths.push_back(request.path()); }
  // The return value decides whether the agent goes on to the body. The status is recorded first,
  // so refused ones are listed too.
  bool OnStatusReceived(CWinHttpRequest& /*request*/, std::uint32_t status) override {
    statuses.push_back(status);
    return accept_status;
  }
  int connections = 0;
  std::vector<std::u16string> paths;
  std::vector<std::uint32_t> statuses;
  bool accept_status = true;
};

// Every notification of one download.
struct Notifications {
  std::vector<DownloadProgress> all;
  // A static function has no object, so it finds the list of the running test through current,
  // which must be set before a download starts. The record is copied, but its source_url and
  // destination_path stay pointers, and the strings behind them must outlive the list.
  static void Record(const DownloadProgress* progress) { current->all.push_back(*progress); }
  static inline Notifications* current = nullptr;
};

class WinHttpAgentTest : public ::testing::Test {
 protected:
  // The servers and certificates are made once per suite because the tests only send them
  // requests. The certificates must exist before the secure server, which is given a pointer to
  // them. A derived fixture inherits this function, so its suite builds its own set after the
  // previous suite has torn down.
  static void SetUpTestSuite() {
    folder_ = new Testing::TempDir;
    certificates_ = new Testing::TestCertificates;
    ASSERT_TRUE(Testing::MakeTestCertificates(folder_->path(), *certificates_));
    plain_ = new HttpTestServer;
    secure_ = new HttpTestServer(certificates_);
    ASSERT_TRUE(plain_->running());
    ASSERT_TRUE(secure_->running());
  }
  // Deletes in the reverse order of creation, so the secure server is gone before the certificates
  // it was given.
  static void TearDownTestSuite() {
    delete secure_;
    delete plain_;
    delete certificates_;
    delete folder_;
  }
  // Each test has its own fixture object, so the static pointer is aimed at the new list before
  // the test body runs.
  void SetUp() override { Notifications::current = &notes_; }

  // Options that add the test CA as a trusted root. An agent with default options refuses the
  // secure server.
  AgentOptions TrustingOptions() const {
    AgentOptions options;
    options.extra_ca_file = certificates_->ca_file.string();
    return options;
  }
  // Downloads with a sink that records into notes_. The two strings are kept in the fixture
  // because the sink, and the recorded notifications after it, hold their addresses. A second call
  // overwrites them, so notes of an earlier call then show the new values. The 7 is an arbitrary
  // caller value that must come back in each notification's parameter.
  HResult Download(CWinHttpAgent& agent, const std::u16string& url,
                   const std::filesystem::path& file) {
    destination_ = Utf8ToUtf16(file.string());
    source_ = url;
    sink_ = DownloadSink{&source_, &destination_, &Notifications::Record, 7};
    return agent.Download(url, &sink_, destination_);
  }

  static inline Testing::TempDir* folder_ = nullptr;
  static inline Testing::TestCertificates* certificates_ = nullptr;
  static inline HttpTestServer* plain_ = nullptr;
  static inline HttpTestServer* secure_ = nullptr;
  Testing::TempDir temp_;
  Notifications notes_;
  std::u16string source_, destination_;
  DownloadSink sink_;
};

// The echo path answers with the request target it received, so the body shows what went over the
// wire. The escape %20 already in the address must arrive as it is and not be escaped a second
// time.
TEST_F(WinHttpAgentTest, QueryAndFragmentAreNotSent) {
  RecordingAgent agent(TrustingOptions());
  std::string body;
  EXPECT_EQ(agent.Get(plain_->Url("/echo/a%20b/c?x=1&y=2#part"), body), 0);
  EXPECT_EQ(body, "/echo/a%20b/c");
  EXPECT_EQ(agent.Get(secure_->Url("/echo/d#only"), body), 0);
  EXPECT_EQ(body, "/echo/d");
}

// The path is escaped byte by byte from its UTF-8 form: 配 becomes the three bytes %E9%85%8D, and
// the space becomes %20.
TEST_F(WinHttpAgentTest, PathOutsidePrintableAsciiIsEscaped) {
  CWinHttpAgent agent;
  std::string body;
  EXPECT_EQ(agent.Get(plain_->Url("/echo/配 置"), body), 0);
  EXPECT_EQ(body, "/echo/%E9%85%8D%20%E7%BD%AE");
}

// The reference is joined to the current path as plain text, not resolved against its folder as a
// browser would: /echo/dir/item.xml and next give item.xmlnext. The query of the absolute address
// is gone by then, but the one in the relative reference is sent. No new connection is opened.
TEST_F(WinHttpAgentTest, RelativeReferenceIsAppendedToTheWholeCurrentPath) {
  RecordingAgent agent;
  std::string body;
  ASSERT_EQ(agent.Get(plain_->Url("/echo/dir/item.xml?q=1"), body), 0);
  EXPECT_EQ(agent.Get(u"next?v=2", body), 0);
  EXPECT_EQ(body, "/echo/dir/item.xmlnext?v=2");
  EXPECT_EQ(agent.connections, 1);
}

// A relative reference needs the host and port of an earlier absolute address. Without one the
// call fails with the handle error, and the old text in the body is still cleared.
TEST_F(WinHttpAgentTest, RelativeReferenceWithoutConnectionFailsToSend) {
  CWinHttpAgent agent;
  std::string body = "old";
  EXPECT_EQ(agent.Get(u"item.xml", body), hresult::kHandle);
  EXPECT_EQ(body, "");
}

// Addresses that cannot be split leave no connection to send on.
TEST_F(WinHttpAgentTest, UnsplittableAddressesFailToSend) {
  const std::u16string long_path(600, u'a');
  // In turn: no host, port 0, a port above 65535, and a path of 601 characters where 511 is the
  // limit.
  for (const std::u16string& url :
       {std::u16string(u"http://"), std::u16string(u"http://127.0.0.1:0/"),
        std::u16string(u"http://127.0.0.1:99999/"), plain_->Url("/" + std::string(600, 'a'))}) {
    // A fresh agent for each address, since a connection left by an earlier request would hide the
    // missing one.
    CWinHttpAgent agent;
    std::string body;
    EXPECT_EQ(agent.Get(url, body), hresult::kHandle) << Utf16ToUtf8(url);
  }
}

// One connection per host and port, reused; another server replaces it.
TEST(WinHttpAgentConnectionTest, IsReusedWhileHostAndPortStay) {
  // Both servers run on this machine, so the port is what tells them apart.
  HttpTestServer first, second;
  ASSERT_TRUE(first.running() && second.running());
  RecordingAgent agent;
  std::string body;
  // The number answered by /conn stays 1 while the connection is kept and is 2 after the agent has
  // left and come back. This checks the reuse from the server's side, while agent.connections
  // checks it from the agent's.
  ASSERT_EQ(agent.Get(first.Url("/conn"), body), 0);
  EXPECT_EQ(body, "1");
  ASSERT_EQ(agent.Get(first.Url("/size/10?again"), body), 0);
  ASSERT_EQ(agent.Get(first.Url("/conn"), body), 0);
  EXPECT_EQ(body, "1");
  EXPECT_EQ(agent.connections, 1);

  // The agent holds one connection, not one per server. Going to the second server and back
  // therefore opens two more, which makes three.
  ASSERT_EQ(agent.Get(second.Url("/conn"), body), 0);
  EXPECT_EQ(agent.connections, 2);
  ASSERT_EQ(agent.Get(first.Url("/conn"), body), 0);
  EXPECT_EQ(body, "2");
  EXPECT_EQ(agent.connections, 3);
  // The first connection was closed when the agent moved to the second server.
  ASSERT_EQ(agent.Get(first.Url("/open"), body), 0);
  EXPECT_EQ(body, "1");
}

// The result tells whether the exchange worked, not whether the server was content. A caller that
// must know about a 404 has to look at the status hook or, for a download, at the ok flag.
TEST_F(WinHttpAgentTest, ErrorStatusIsNoFailureAndHasNoBody) {
  RecordingAgent agent;
  std::string body = "old";
  EXPECT_EQ(agent.Get(plain_->Url("/status/404"), body), 0);
  EXPECT_EQ(body, "");
  EXPECT_EQ(agent.statuses, std::vector<std::uint32_t>{404});

  const auto file = temp_.path() / "missing.bin";
  EXPECT_EQ(Download(agent, plain_->Url("/status/503"), file), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  // An error status gives exactly one notification, with ok false and no sizes, and no file is
  // created.
  ASSERT_EQ(notes_.all.size(), 1u);
  EXPECT_FALSE(notes_.all[0].ok);
  EXPECT_EQ(notes_.all[0].received, 0u);
  EXPECT_EQ(notes_.all[0].total, 0u);
  EXPECT_EQ(notes_.all[0].parameter, 7u);
}

// A status refused by the hook ends the call with result 0, just as an error status does, but a
// download then sends no notification at all. Callers that wait for a final notification get none
// in this case.
TEST_F(WinHttpAgentTest, RefusedStatusEndsWithoutBodyOrNotification) {
  RecordingAgent agent;
  agent.accept_status = false;
  std::string body;
  EXPECT_EQ(agent.Get(plain_->Url("/size/50"), body), 0);
  EXPECT_EQ(body, "");
  const auto file = temp_.path() / "refused.bin";
  EXPECT_EQ(Download(agent, plain_->Url("/size/50"), file), 0);
  EXPECT_TRUE(notes_.all.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  // The agent still answers afterwards.
  agent.accept_status = true;
  // The refused answers left bodies of 50 bytes unread. They must not turn up in the next answer,
  // which is exactly five bytes.
  EXPECT_EQ(agent.Get(plain_->Url("/size/5"), body), 0);
  EXPECT_EQ(body, "xxxxx");
}

TEST_F(WinHttpAgentTest, DownloadReportsProgressUpToTheWholeBody) {
  CWinHttpAgent agent;
  const auto file = temp_.path() / "body.bin";
  ASSERT_EQ(Download(agent, plain_->Url("/size/300000"), file), 0);
  EXPECT_EQ(ReadFile(file), std::string(300000, 'x'));
  // At least one progress note and the final one, which the check on the last but one entry below
  // relies on.
  ASSERT_GE(notes_.all.size(), 2u);
  std::uint32_t last_percent = 0;
  for (const DownloadProgress& note : notes_.all) {
    EXPECT_TRUE(note.ok);
    EXPECT_EQ(note.total, 300000u);
    EXPECT_EQ(*note.source_url, source_);
    EXPECT_EQ(*note.destination_path, destination_);
    // The percentage may repeat between two notes but may not fall.
    EXPECT_GE(note.percent, last_percent);
    last_percent = note.percent;
  }
  EXPECT_EQ(notes_.all.back().received, 300000u);
  EXPECT_EQ(notes_.all.back().percent, 100u);
  // The final notification repeats the last progress.
  EXPECT_EQ(notes_.all[notes_.all.size() - 2].received, 300000u);
}

// Bodies without Content-Length: total and percent stay 0, the result is 0.
TEST_F(WinHttpAgentTest, DownloadWithoutLengthReportsTotalZero) {
  for (const char* path : {"/nolength/70000", "/chunked/70000"}) {
    // The fixture's list lives for the whole test, so each round empties it before checking its
    // own notes.
    notes_.all.clear();
    CWinHttpAgent agent;
    const auto file = temp_.path() / "nolength.bin";
    ASSERT_EQ(Download(agent, plain_->Url(path), file), 0) << path;
    EXPECT_EQ(ReadFile(file).size(), 70000u);
    ASSERT_FALSE(notes_.all.empty());
    for (const DownloadProgress& note : notes_.all) {
      EXPECT_EQ(note.total, 0u);
      EXPECT_EQ(note.percent, 0u);
      EXPECT_TRUE(note.ok);
    }
    EXPECT_EQ(notes_.all.back().received, 70000u);
  }
}

// An empty body is a success, unlike one that breaks off: the old content is replaced by nothing,
// and the single notification has ok true.
TEST_F(WinHttpAgentTest, EmptyBodyMakesAnEmptyFile) {
  CWinHttpAgent agent;
  const auto file = temp_.path() / "empty.bin";
  WriteFile(file, "old content");
  ASSERT_EQ(Download(agent, plain_->Url("/size/0"), file), 0);
  EXPECT_EQ(ReadFile(file), "");
  ASSERT_EQ(notes_.all.size(), 1u);
  EXPECT_TRUE(notes_.all[0].ok);
}

// A body that breaks off fails and leaves the file it would replace as it was.
TEST_F(WinHttpAgentTest, ShortBodyFailsAndKeepsTheOldFile) {
  // The first two announce more than they deliver, one of them delivering nothing at all, and the
  // third announces a very large body. The download must treat each as a failure, even where
  // nothing arrived.
  for (const char* path : {"/short/1000/10", "/short/1000/0", "/huge"}) {
    notes_.all.clear();
    CWinHttpAgent agent;
    const auto file = temp_.path() / "kept.bin";
    WriteFile(file, "good");
    EXPECT_EQ(Download(agent, plain_->Url(path), file), hresult::kFail) << path;
    EXPECT_EQ(ReadFile(file), "good");
    ASSERT_FALSE(notes_.all.empty());
    // The last note reports the failure and sets received back to 0, whatever earlier progress
    // notes said.
    EXPECT_FALSE(notes_.all.back().ok);
    EXPECT_EQ(notes_.all.back().received, 0u);
    // The one entry is kept.bin itself. A second would be a partly written file that the failed
    // download did not remove.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp_.path()), {}), 1)
        << "temporary file left behind";
    std::string body;
    // The same break gives different results by call: Get passes on the connection error, while
    // Download returns the general failure. Get also drops the part it had already received.
    EXPECT_EQ(agent.Get(plain_->Url(path), body), WinHttp(winhttp_error::kConnectionError));
    EXPECT_EQ(body, "");
  }
}

// The announced length is 5 GiB, 5368709120 bytes. Held in 32 bits it would wrap to 1073741824,
// and both total and percent would be wrong.
TEST_F(WinHttpAgentTest, ContentLengthOverFourGibibytesKeepsSixtyFourBits) {
  CWinHttpAgent agent;
  EXPECT_EQ(Download(agent, plain_->Url("/huge"), temp_.path() / "huge.bin"), hresult::kFail);
  ASSERT_GE(notes_.all.size(), 2u);
  EXPECT_EQ(notes_.all.front().total, 5368709120u);
  EXPECT_EQ(notes_.all.front().percent, 0u);
  // The last but one note still carries the 1000 bytes that arrived. The final note after it is
  // the failure.
  EXPECT_EQ(notes_.all[notes_.all.size() - 2].received, 1000u);
}

// The destination is opened after the answer's headers are in, so the single failure note already
// knows the total of 100 although nothing was received. A missing parent folder is not created,
// and a folder in the file's place counts as access denied.
TEST_F(WinHttpAgentTest, DestinationThatCannotBeCreated) {
  struct Case {
    std::filesystem::path file;
    HResult expected;
  };
  std::filesystem::create_directory(temp_.path() / "folder");
  for (const Case& c :
       {Case{temp_.path() / "no" / "such" / "x.bin", HResultFromWin32(Win32Error::kPathNotFound)},
        Case{temp_.path() / "folder", HResultFromWin32(Win32Error::kAccessDenied)}}) {
    notes_.all.clear();
    CWinHttpAgent agent;
    EXPECT_EQ(Download(agent, plain_->Url("/size/100"), c.file), c.expected) << c.file;
    ASSERT_EQ(notes_.all.size(), 1u);
    EXPECT_FALSE(notes_.all[0].ok);
    EXPECT_EQ(notes_.all[0].received, 0u);
    EXPECT_EQ(notes_.all[0].total, 100u);
  }
}

// The sink is optional. Without one the file is written just the same and nobody is notified.
TEST_F(WinHttpAgentTest, DownloadWithoutSink) {
  CWinHttpAgent agent;
  const auto file = temp_.path() / "nosink.bin";
  EXPECT_EQ(agent.Download(plain_->Url("/size/10"), nullptr, Utf8ToUtf16(file.string())), 0);
  EXPECT_EQ(ReadFile(file), "xxxxxxxxxx");
}

TEST_F(WinHttpAgentTest, RedirectsAreFollowed) {
  CWinHttpAgent agent;
  std::string body;
  EXPECT_EQ(agent.Get(plain_->Url("/redirect/3"), body), 0);
  EXPECT_EQ(body, "arrived");
}

// Redirects cross to another server, but never from https down to http.
TEST_F(WinHttpAgentTest, RedirectsAcrossServers) {
  // The agent starts on plain HTTP but must trust the test CA, because the first redirect leads it
  // to the secure server.
  CWinHttpAgent agent(TrustingOptions());
  const std::string plain_port = std::to_string(plain_->port());
  const std::string secure_port = std::to_string(secure_->port());
  std::string body;
  EXPECT_EQ(agent.Get(plain_->Url("/goto/https/" + secure_port + "/size/3"), body), 0);
  EXPECT_EQ(body, "xxx");
  EXPECT_EQ(agent.Get(secure_->Url("/goto/https/" + secure_port + "/size/4"), body), 0);
  EXPECT_EQ(body, "xxxx");
  // The refused step down to http is reported as a failed redirect, and the body of the previous
  // request is cleared.
  EXPECT_EQ(agent.Get(secure_->Url("/goto/http/" + plain_port + "/size/5"), body),
            WinHttp(winhttp_error::kRedirectFailed));
  EXPECT_EQ(body, "");
}

// The default options must leave enough time for an answer that is held back for a while.
TEST_F(WinHttpAgentTest, SlowAnswerArrives) {
  CWinHttpAgent agent;
  std::string body;
  EXPECT_EQ(agent.Get(plain_->Url("/slow/300"), body), 0);
  EXPECT_EQ(body, "slow");
}

TEST_F(WinHttpAgentTest, HttpsWithTheTrustedTestCa) {
  CWinHttpAgent agent(TrustingOptions());
  std::string body;
  EXPECT_EQ(agent.Get(secure_->Url("/size/20"), body), 0);
  EXPECT_EQ(body, std::string(20, 'x'));
  // The secure connection is used for a download as well, here with a chunked body that has no
  // announced length.
  const auto file = temp_.path() / "secure.bin";
  EXPECT_EQ(Download(agent, secure_->Url("/chunked/2500"), file), 0);
  EXPECT_EQ(ReadFile(file), std::string(2500, 'c'));
}

// The same request as in the test above, without the extra CA file. It must fail before any of the
// body reaches the caller.
TEST_F(WinHttpAgentTest, HttpsWithoutTheTestCaIsRefused) {
  CWinHttpAgent agent;
  std::string body;
  EXPECT_EQ(agent.Get(secure_->Url("/size/20"), body), WinHttp(winhttp_error::kSecureFailure));
  EXPECT_EQ(body, "");
}

// A new connection to the same server resumes the TLS session of the last
// one, until the cache is cleared.
TEST_F(WinHttpAgentTest, TlsSessionsAreResumedUntilCleared) {
  // The agent keeps one connection, so a request to the plain server is enough to force a new TLS
  // handshake on the next secure one. /resumed answers whether that handshake resumed a session.
  RecordingAgent agent(TrustingOptions());
  std::string body;
  ASSERT_EQ(agent.Get(secure_->Url("/resumed"), body), 0);
  ASSERT_EQ(agent.Get(plain_->Url("/size/1"), body), 0);  // closes the TLS connection
  ASSERT_EQ(agent.Get(secure_->Url("/resumed"), body), 0);
  EXPECT_EQ(body, "True");
  agent.ClearTlsSessionCache();
  // No plain request comes between this time. The fourth connection counted below shows that after
  // clearing the cache the agent does not go on using the open connection either.
  ASSERT_EQ(agent.Get(secure_->Url("/resumed"), body), 0);
  EXPECT_EQ(body, "False");
  EXPECT_EQ(agent.connections, 4);
}

// The Internet settings' ClearSslCache empties the process agent's cache.
TEST_F(WinHttpAgentTest, ClearSslCacheEmptiesTheProcessAgentsSessions) {
  // The shared agent is not given any options here, so the test CA reaches it through the
  // environment variable, which is set before the agent is fetched.
  const Testing::ScopedVariable ca(kExtraCaFileVariable, TrustingOptions().extra_ca_file.c_str());
  AssistantHttp* agent = SharedAssistantHttp();
  ASSERT_NE(agent, nullptr);
  std::string body;
  ASSERT_EQ(agent->Get(secure_->Url("/resumed"), body), 0);
  ASSERT_EQ(agent->Get(plain_->Url("/size/1"), body), 0);
  ASSERT_EQ(agent->Get(secure_->Url("/resumed"), body), 0);
  ASSERT_EQ(body, "True");
  EXPECT_TRUE(System::ClearSslCache(nullptr));
  // Closes the TLS connection again, so that the next secure request needs a handshake and can
  // show whether a session was left to resume.
  ASSERT_EQ(agent->Get(plain_->Url("/size/1"), body), 0);
  ASSERT_EQ(agent->Get(secure_->Url("/resumed"), body), 0);
  EXPECT_EQ(body, "False");
}

// Hostile answers fail clearly, and the agent serves the next request.
TEST_F(WinHttpAgentTest, HostileServersFailAndLeaveTheAgentUsable) {
  struct Case {
    std::u16string url;
    HResult expected;
  };
  // This is the secure server under another name. Its CA is trusted, so the failure comes from the
  // name not matching the certificate.
  const std::u16string other_name =
      u"https://localhost:" + Utf8ToUtf16(std::to_string(secure_->port())) + u"/size/5";
  for (const Case& c : {Case{plain_->Url("/endless"), WinHttp(winhttp_error::kHeaderSizeOverflow)},
                        Case{plain_->Url("/loop"), WinHttp(winhttp_error::kRedirectFailed)},
                        Case{other_name, WinHttp(winhttp_error::kSecureFailure)},
                        Case{u"http://127.0.0.1:1/", WinHttp(winhttp_error::kCannotConnect)}}) {
    CWinHttpAgent agent(TrustingOptions());
    std::string body;
    EXPECT_EQ(agent.Get(c.url, body), c.expected) << Utf16ToUtf8(c.url);
    // The same request again on the same agent must give the same error, so a failure may not
    // leave state behind that changes the next result.
    EXPECT_EQ(agent.Get(c.url, body), c.expected) << Utf16ToUtf8(c.url);
    // A good request after two failures, on another server for most of the cases, shows that the
    // agent can still connect.
    EXPECT_EQ(agent.Get(secure_->Url("/size/5"), body), 0);
    EXPECT_EQ(body, "xxxxx");
  }
}

// A body longer than announced is cut at the announced length.
TEST_F(WinHttpAgentTest, BodyLongerThanAnnouncedIsCut) {
  // Ten bytes are announced and 5000 sent. The caller gets the ten.
  CWinHttpAgent agent;
  std::string body;
  EXPECT_EQ(agent.Get(plain_->Url("/long/10/5000"), body), 0);
  EXPECT_EQ(body, std::string(10, 'x'));
  // The excess may still spoil the one answer read on the kept connection
  // (the server's close races the next request); the agent recovers.
  HResult next = agent.Get(plain_->Url("/echo/next"), body);
  // One retry is allowed and no more: the failed request drops the spoiled connection, so the
  // second must succeed on a new one.
  if (Failed(next)) next = agent.Get(plain_->Url("/echo/next"), body);
  EXPECT_EQ(next, 0);
  EXPECT_EQ(body, "/echo/next");
}

// Names the same proxy for each address, whatever is asked.
class FixedProxy : public IProxySource {
 public:
  explicit FixedProxy(std::string proxy) : proxy_(std::move(proxy)) {}
  std::string ProxyFor(std::u16string_view /*url*/) const override { return proxy_; }

 private:
  std::string proxy_;
};

// Requests go where the proxy source says, and never where the process
// environment's http_proxy points.
TEST_F(WinHttpAgentTest, ProxyComesOnlyFromItsSource) {
  HttpTestServer proxy;
  ASSERT_TRUE(proxy.running());
  // Both spellings point at a port where nothing is expected to listen, so a request that followed
  // them would fail instead of reaching the server.
  ASSERT_EQ(setenv("http_proxy", "http://127.0.0.1:1", 1), 0);
  ASSERT_EQ(setenv("HTTP_PROXY", "http://127.0.0.1:1", 1), 0);
  CWinHttpAgent agent;
  std::string body;
  EXPECT_EQ(agent.Get(plain_->Url("/echo/direct"), body), 0);
  EXPECT_EQ(body, "/echo/direct");
  // The variables belong to the whole process and would reach later tests. The checks above are
  // EXPECTs, which do not leave the test, so a failed one cannot skip this cleanup.
  unsetenv("http_proxy");
  unsetenv("HTTP_PROXY");

  // The source is changed on an agent that already holds a direct connection to the same host and
  // port. The next request must still go through the proxy.
  agent.SetProxySource(std::make_shared<FixedProxy>(proxy.base()));
  EXPECT_EQ(agent.Get(plain_->Url("/echo/proxied?q"), body), 0);
  // A proxy is sent the full address instead of the path alone. The echoed body therefore begins
  // with the plain server's base, which proves the route, and again lacks the query.
  EXPECT_EQ(body, plain_->base() + "/echo/proxied");
}

// Callers on several threads take turns through the one agent.
TEST_F(WinHttpAgentTest, ConcurrentCallersAreSerialised) {
  // Even threads use the plain server and odd ones the secure one, so the single connection is
  // replaced again and again while callers compete for it.
  CWinHttpAgent agent(TrustingOptions());
  constexpr int kThreads = 4;
  constexpr int kRounds = 10;
  // One counter per thread, each written by its own thread alone and read after the joins, so no
  // lock is needed.
  std::vector<int> good(kThreads, 0);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const HttpTestServer& server = t % 2 == 0 ? *plain_ : *secure_;
      for (int round = 0; round < kRounds; ++round) {
        std::string body;
        // Each thread and round asks for a length of its own, for example 203 for thread 1 in
        // round 3. An answer handed to the wrong caller would show by its size.
        const std::size_t size =
            100 * static_cast<std::size_t>(t + 1) + static_cast<std::size_t>(round);
        if (agent.Get(server.Url("/size/" + std::to_string(size)), body) == 0 &&
            body == std::string(size, 'x')) {
          ++good[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(good[static_cast<std::size_t>(t)], kRounds);
}

// Tells when its first request is on the wire.
class SignallingAgent : public CWinHttpAgent {
 public:
  void OnRequestOpened(CWinHttpRequest& /*request*/) override { opened.count_down(); }
  std::latch opened{1};
};

constexpr HResult kCancelled = HResultFromWin32(winhttp_error::kOperationCancelled);

// A token that is already stopped cancels the call and still clears the body. The stop belongs to
// that one call: the next, made without a token, succeeds on the same agent.
TEST_F(WinHttpAgentTest, StopBeforeTheCallCancelsIt) {
  CWinHttpAgent agent;
  std::stop_source stop;
  stop.request_stop();
  std::string body = "old";
  EXPECT_EQ(agent.Get(plain_->Url("/size/5"), body, stop.get_token()), kCancelled);
  EXPECT_EQ(body, "");
  EXPECT_EQ(agent.Get(plain_->Url("/size/5"), body), 0);
  EXPECT_EQ(body, "xxxxx");
}

// A stop ends a transfer that waits on a slow server, and the agent serves
// the next caller at once.
TEST_F(WinHttpAgentTest, StopCancelsARunningTransfer) {
  SignallingAgent agent;
  std::stop_source stop;
  auto slow = std::async(std::launch::async, [&] {
    std::string body;
    return agent.Get(plain_->Url("/slow/20000"), body, stop.get_token());
  });
  // Waits until the request has been opened. Without this the stop could arrive before the call
  // begins, which is the case of the test above.
  agent.opened.wait();
  stop.request_stop();
  EXPECT_EQ(slow.get(), kCancelled);
  std::string body;
  EXPECT_EQ(agent.Get(plain_->Url("/size/3"), body), 0);
  EXPECT_EQ(body, "xxx");
}

// A caller waiting for its turn behind a slow transfer gives up on a stop
// without waiting for that transfer to end.
TEST_F(WinHttpAgentTest, StopCancelsACallerWaitingForItsTurn) {
  SignallingAgent agent;
  std::stop_source slow_stop;
  // Set on the slow thread and read on this one, hence atomic.
  std::atomic<bool> slow_done = false;
  auto slow = std::async(std::launch::async, [&] {
    std::string body;
    const HResult result = agent.Get(plain_->Url("/slow/20000"), body, slow_stop.get_token());
    slow_done = true;
    return result;
  });
  // The slow request must hold the agent before the second caller starts, or that caller could
  // simply be served.
  agent.opened.wait();
  std::stop_source waiting_stop;
  auto waiting = std::async(std::launch::async, [&] {
    std::string body;
    return agent.Get(plain_->Url("/size/3"), body, waiting_stop.get_token());
  });
  // The second thread may not have reached its call yet. The result is the same, because a stop
  // before the call cancels it too.
  waiting_stop.request_stop();
  EXPECT_EQ(waiting.get(), kCancelled);
  // The slow transfer is still running, so the waiting caller cannot have got its result by
  // waiting for the end of it.
  EXPECT_FALSE(slow_done);
  // Ends the slow transfer as well, so the test does not have to sit out the server's delay.
  slow_stop.request_stop();
  EXPECT_EQ(slow.get(), kCancelled);
}

// The emulated machine's "ROOT" store, installed as the current root, as
// the only place the test CA is trusted.
class RootStoreTrustTest : public WinHttpAgentTest {
 protected:
  class AgreeingPresenter final : public Platform::IMessagePresenter {
   public:
    // Answers each dialog request at once with the same value, so that no test waits for a person.
    int Show(const Platform::TaskDialogRequest& /*request*/) override { return 6; }
  };

  // Builds an environment inside the test's own folder and makes it the current one. The raw
  // pointer is taken before ownership moves away and is valid while that environment stays
  // installed. The previous environment is kept for TearDown. Last, the test CA is decoded from
  // its PEM file, which must hold exactly one certificate.
  void SetUp() override {
    WinHttpAgentTest::SetUp();
    std::string error;
    auto root = Platform::EnvironmentRoot::Create(temp_ / "root", {}, &error);
    ASSERT_NE(root, nullptr) << error;
    root_ = root.get();
    previous_ = Platform::SetCurrentEnvironment(std::move(root));
    Platform::SetMessagePresenter(std::make_shared<AgreeingPresenter>());
    const std::string pem = ReadFile(certificates_->ca_file);
    const auto certificates = Platform::DecodeCertificateFile(
        std::span(reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size()));
    ASSERT_EQ(certificates.size(), 1u);
    test_ca_ = certificates[0];
  }
  // The previous environment goes back in before the fixture's folder is deleted. root_ must not
  // be used after this.
  void TearDown() override {
    Platform::SetMessagePresenter(nullptr);
    Platform::SetCurrentEnvironment(std::move(previous_));
  }
  void AddTestCa(std::u16string_view store) {
    ASSERT_EQ(Platform::AddToUserCertificateStore(root_->registry(), store, test_ca_),
              Win32Error::kSuccess);
  }
  // No extra CA file is set, so trust in the test server can come only from the emulated store.
  static AgentOptions RootStoreOptions() {
    AgentOptions options;
    options.ca_source = std::make_shared<UserRootStoreCaSource>();
    return options;
  }

  Platform::EnvironmentRoot* root_ = nullptr;
  std::unique_ptr<Platform::EnvironmentRoot> previous_;
  std::vector<std::uint8_t> test_ca_;
};

// One agent is used for the first three requests to show that the store is consulted again for a
// new connection and not just when the agent is made. The two refusals leave no usable connection
// behind, so the third request has to connect afresh.
TEST_F(RootStoreTrustTest, AServerVouchedForByTheRootStoreIsTrusted) {
  CWinHttpAgent agent(RootStoreOptions());
  std::string body;
  EXPECT_EQ(agent.Get(secure_->Url("/size/20"), body), WinHttp(winhttp_error::kSecureFailure));
  // Another store does not vouch for a server.
  AddTestCa(u"CA");
  EXPECT_EQ(agent.Get(secure_->Url("/size/20"), body), WinHttp(winhttp_error::kSecureFailure));
  // Imported while the agent lives: the next connection trusts it.
  AddTestCa(u"ROOT");
  EXPECT_EQ(agent.Get(secure_->Url("/size/20"), body), 0);
  EXPECT_EQ(body.size(), 20u);

  // Removed again: a new agent no longer trusts the server.
  ASSERT_EQ(Platform::DeleteFromUserCertificateStore(
                root_->registry(), u"ROOT",
                Utf8ToUtf16(Platform::DescribeCertificate(test_ca_)->thumbprint)),
            Win32Error::kSuccess);
  // The first agent may still hold the connection it opened while the certificate was trusted, so
  // the removal is checked with a new agent.
  CWinHttpAgent later(RootStoreOptions());
  EXPECT_EQ(later.Get(secure_->Url("/size/20"), body), WinHttp(winhttp_error::kSecureFailure));
}

// The user's ROOT as programs see it holds the machine's roots too, as a PC
// whose exports were imported has them.
TEST_F(RootStoreTrustTest, TheMachinesRootsVouchToo) {
  // The certificate is written straight into the registry under the machine's AuthRoot store, in a
  // key named after its thumbprint. The user's own ROOT store gets no entry, so the success below
  // can only come from the machine's side.
  Platform::RegistryKey entry;
  ASSERT_EQ(root_->registry().CreateKey(
                Platform::RegistryRoot::kLocalMachine,
                u"SOFTWARE\\Microsoft\\SystemCertificates\\AuthRoot\\Certificates\\" +
                    Utf8ToUtf16(Platform::DescribeCertificate(test_ca_)->thumbprint),
                Platform::reg_access::kAllAccess, entry),
            Win32Error::kSuccess);
  ASSERT_EQ(
      entry.SetValue(u"Blob", Platform::RegType::kBinary, Platform::SerializeCertificate(test_ca_)),
      Win32Error::kSuccess);
  CWinHttpAgent agent(RootStoreOptions());
  std::string body;
  EXPECT_EQ(agent.Get(secure_->Url("/size/20"), body), 0);
  EXPECT_EQ(body.size(), 20u);
}

// The good certificate is added first and the damaged entry is placed beside it in the same store.
// The request succeeds only if reading goes past the bad entry and still finds the good one.
TEST_F(RootStoreTrustTest, DamagedStoreEntriesAreSkipped) {
  AddTestCa(u"ROOT");
  Platform::RegistryKey damaged;
  ASSERT_EQ(root_->registry().CreateKey(
                Platform::RegistryRoot::kCurrentUser,
                u"Software\\Microsoft\\SystemCertificates\\ROOT\\Certificates\\00",
                Platform::reg_access::kAllAccess, damaged),
            Win32Error::kSuccess);
  const std::vector<std::uint8_t> bad = {0x20, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0x30, 0x01, 0x00};
  ASSERT_EQ(damaged.SetValue(u"Blob", Platform::RegType::kBinary, bad), Win32Error::kSuccess);
  CWinHttpAgent agent(RootStoreOptions());
  std::string body;
  EXPECT_EQ(agent.Get(secure_->Url("/size/20"), body), 0);
}

}  // namespace
}  // namespace Zerapet::Network
