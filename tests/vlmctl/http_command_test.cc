// vlmctl http get / download against loopback HTTP and HTTPS servers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/http_test_server.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

// Runs vlmctl's http commands as child processes and compares exit code, standard output and
// standard error with exact expectations. One folder, one set of certificates and one server are
// shared by the suite through static pointers, and the CA variable is set before a child is
// started. Each test has its own temp_, and so its own --root and download targets. A request that
// fails exits with 1, wrong arguments with 2.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class VlmctlHttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir;
    certificates_ = new TestCertificates;
    ASSERT_TRUE(MakeTestCertificates(folder_->path(), *certificates_));
    // The certificates must be made before this line, since the server is constructed from them.
    // An ASSERT that fails leaves the function at once, with the later pointers still null.
    server_ = new HttpTestServer(certificates_);
    ASSERT_TRUE(server_->running());
    // vlmctl inherits the variable and trusts the test CA.
    setenv("VLM_EXTRA_CA_FILE", certificates_->ca_file.c_str(), 1);
  }
  static void TearDownTestSuite() {
    // Reverse order of creation, because the server was given a pointer to the certificates.
    // Deleting a null pointer does nothing, so a setup that stopped early is covered.
    delete server_;
    delete certificates_;
    delete folder_;
  }
  ProcessResult Http(std::vector<std::string> args) {
    // The prefix goes in front of the command's own words: {"get", url} becomes --root, the
    // folder, http, get, url. The vector is a copy, so the caller's list stays as it was.
    args.insert(args.begin(), {"--root", (temp_.path() / "root").string(), "http"});
    return RunVlmctl(args);
  }

  static inline TempDir* folder_ = nullptr;
  static inline TestCertificates* certificates_ = nullptr;
  static inline HttpTestServer* server_ = nullptr;
  TempDir temp_;
};

TEST_F(VlmctlHttpTest, GetPrintsTheBodyAndTheResult) {
  const ProcessResult got = Http({"get", server_->base() + "/echo/a?q=1"});
  EXPECT_EQ(got.exit_code, 0) << got.err;
  // The echoed body is the path without its query. The result line goes to standard error, so
  // standard output holds the body alone, without an added line end.
  EXPECT_EQ(got.out, "/echo/a");
  EXPECT_EQ(got.err, "hresult: 0x00000000\n");
}

TEST_F(VlmctlHttpTest, GetOfAnUnreachableServerFails) {
  const ProcessResult got = Http({"get", "http://127.0.0.1:1/"});
  EXPECT_EQ(got.exit_code, 1);
  EXPECT_EQ(got.out, "");
  // 0x80072efd is the HRESULT form of WinINet error 12029, cannot connect (0x2efd = 12029).
  EXPECT_EQ(got.err, "hresult: 0x80072efd\n");
}

TEST_F(VlmctlHttpTest, DownloadWritesTheFileAndTheLastNotification) {
  const auto file = temp_.path() / "body.bin";
  const ProcessResult got = Http({"download", server_->base() + "/size/5000", file.string()});
  EXPECT_EQ(got.exit_code, 0) << got.err;
  // Here the body goes to the file, so the result line is on standard output, unlike with get.
  EXPECT_EQ(got.out, "received: 5000 total: 5000 percent: 100 ok: true\nhresult: 0x00000000\n");
  EXPECT_EQ(got.err, "");  // no bar when standard error is no terminal
  EXPECT_EQ(ReadFile(file), std::string(5000, 'x'));
}

// An error status is no failure of the result, but the notification says so.
TEST_F(VlmctlHttpTest, DownloadOfAnErrorStatus) {
  const auto file = temp_.path() / "none.bin";
  const ProcessResult got = Http({"download", server_->base() + "/status/404", file.string()});
  // The exit status is 1 although the hresult is zero, so a script can't rely on the printed
  // result alone.
  EXPECT_EQ(got.exit_code, 1);
  EXPECT_EQ(got.out, "received: 0 total: 0 percent: 0 ok: false\nhresult: 0x00000000\n");
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(VlmctlHttpTest, Usage) {
  // In turn: no subcommand, get without a URL, download without a target file, and an unknown
  // subcommand.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"get"},
                           std::vector<std::string>{"download", "http://127.0.0.1:1/"},
                           std::vector<std::string>{"put", "a", "b"}}) {
    const ProcessResult got = Http(args);
    EXPECT_EQ(got.exit_code, 2);
    EXPECT_NE(got.err.find("usage: vlmctl http"), std::string::npos);
  }
}

}  // namespace
}  // namespace Zerapet::Testing
