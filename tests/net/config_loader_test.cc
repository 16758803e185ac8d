/*
 * Checks where LoadConfigDocument takes a document from and what it leaves in the model that the
 * Assistant functions read. A source starting with "http" is fetched; anything else is a file,
 * given by a host path or by a Windows path that is looked up in the current environment's root.
 * ScopedMachine installs a fresh root for each test. Web sources go to a closed loopback port or
 * to HttpTestServer, whose CA a global test environment announces before any test runs.
 */
#include "net/config_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/utf.h"
#include "engine/config_document.h"
#include "net/assistant_http.h"
#include "net/fetch_into_memory.h"
#include "tests/net/net_test_support.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Network {
namespace {

using Testing::kThreeItems;
using Testing::ScopedMachine;
using Zerapet::Testing::WriteFile;

constexpr HResult kCannotConnect = HResultFromWin32(kWinHttpCannotConnect);

class LoadConfigDocumentTest : public ::testing::Test {
 protected:
  ScopedMachine machine_;
};

TEST_F(LoadConfigDocumentTest, HostFileLoadsWithoutBase) {
  const auto file = machine_.temp() / "item.xml";
  WriteFile(file, kThreeItems);
  ASSERT_EQ(LoadConfigDocument(Utf8ToUtf16(file.string())), hresult::kOk);
  EXPECT_EQ(Assistant::GetItemCount(), 3U);
  EXPECT_EQ(Assistant::GetRootAttribute("base"), "");
  EXPECT_EQ(Assistant::GetDataText("bank_url"), "https://www.velmorabank.com.cn/");
}

TEST_F(LoadConfigDocumentTest, WindowsPathIsReadInsideTheRoot) {
  WriteFile(machine_.root().directory() / "drive_c" / "VlmConfig" / "item.xml", kThreeItems);
  // The drive c: stands for drive_c in the root, and the names match without regard to case: the
  // file on disk is VlmConfig/item.xml.
  ASSERT_EQ(LoadConfigDocument(u"c:\\vlmconfig\\ITEM.xml"), hresult::kOk);
  EXPECT_EQ(Assistant::GetItemCount(), 3U);
}

TEST_F(LoadConfigDocumentTest, MissingFileAnswersTheReadErrorAndEmptiesTheModel) {
  const auto file = machine_.temp() / "item.xml";
  WriteFile(file, kThreeItems);
  // A good document is loaded first, so that the check at the end shows the failed load emptying
  // the model and not merely leaving it empty.
  ASSERT_EQ(LoadConfigDocument(Utf8ToUtf16(file.string())), hresult::kOk);

  const auto missing = machine_.temp() / "missing.xml";
  EXPECT_EQ(LoadConfigDocument(Utf8ToUtf16(missing.string())),
            HResultFromWin32(Win32Error::kFileNotFound));
  EXPECT_FALSE(Assistant::IsConfigLoaded());
}

TEST_F(LoadConfigDocumentTest, UncShareHasNoPlaceInTheRoot) {
  EXPECT_EQ(LoadConfigDocument(u"\\\\server\\share\\item.xml"),
            HResultFromWin32(Win32Error::kPathNotFound));
  EXPECT_FALSE(Assistant::IsConfigLoaded());
}

TEST_F(LoadConfigDocumentTest, TextThatIsNoDocumentFails) {
  // Three ways to be no document: well-formed XML with another root element, an element that is
  // never closed, and an empty file.
  for (const std::string_view bytes :
       {std::string_view("<items/>"), std::string_view("<a>"), std::string_view("")}) {
    const auto file = machine_.temp() / "bad.xml";
    WriteFile(file, bytes);
    EXPECT_EQ(LoadConfigDocument(Utf8ToUtf16(file.string())), hresult::kFail) << bytes;
    EXPECT_FALSE(Assistant::IsConfigLoaded()) << bytes;
  }
}

struct WebCase {
  std::u16string source;
  // The expected base in code page bytes, not in UTF-8.
  std::string base;
};

class WebSourceTest : public ::testing::TestWithParam<WebCase> {
 protected:
  ScopedMachine machine_;
};

// Every address starting with "http" in any case is fetched (here from a
// loopback port where nothing listens); the base is set all the same and is
// all the model holds.
TEST_P(WebSourceTest, IsFetchedAndLeavesOnlyTheBase) {
  EXPECT_TRUE(Failed(LoadConfigDocument(GetParam().source)));
  EXPECT_EQ(Assistant::GetRootAttribute("base"), GetParam().base);
  EXPECT_EQ(Assistant::GetItemCount(), 0U);
  // Loaded although the fetch failed, unlike after a file error, because setting the base already
  // gives the model content.
  EXPECT_TRUE(Assistant::IsConfigLoaded());
}

// "httpitem.xml" shows that the four letters alone make a source a web address; it has no slash,
// so the base is the whole text.
INSTANTIATE_TEST_SUITE_P(
    Addresses, WebSourceTest,
    ::testing::Values(
        WebCase{u"https://127.0.0.1:1/assistant/item.xml", "https://127.0.0.1:1/assistant/"},
        WebCase{u"HTTP://127.0.0.1:1/ITEM.XML", "HTTP://127.0.0.1:1/"},
        WebCase{u"HtTpS://127.0.0.1:1/", "HtTpS://127.0.0.1:1/"},
        WebCase{u"httpitem.xml", "httpitem.xml"},
        // The base is the address in the machine's code page (936).
        WebCase{u"http://127.0.0.1:1/配置/item.xml", "http://127.0.0.1:1/\xC5\xE4\xD6\xC3/"}));

// The trusted test CA reaches the shared agent before its first use.
class TestCaEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(Zerapet::Testing::MakeTestCertificates(folder_.path(), certificates_));
    setenv(kExtraCaFileVariable, certificates_.ca_file.c_str(), 1);
  }
  // Static, because GoogleTest owns the environment object and the tests have no other way to
  // reach the certificates.
  static inline Zerapet::Testing::TestCertificates certificates_;

 private:
  // Lives as long as the environment object, so the CA file named in the variable is still there
  // while the tests run.
  Zerapet::Testing::TempDir folder_;
};
// GoogleTest's registration before main.
// NOLINTNEXTLINE(cert-err58-cpp)
::testing::Environment* const test_ca = ::testing::AddGlobalTestEnvironment(new TestCaEnvironment);

// The document comes from loopback servers over http and https.
TEST_F(LoadConfigDocumentTest, LoadsOverHttpAndHttps) {
  const auto files = machine_.temp() / "served";
  std::filesystem::create_directories(files);
  std::ofstream(files / "item.xml") << kThreeItems;
  // Without certificates the server speaks plain http; the next one serves the same folder over
  // https.
  Zerapet::Testing::HttpTestServer plain(nullptr, files);
  Zerapet::Testing::HttpTestServer secure(&TestCaEnvironment::certificates_, files);
  for (const auto* server : {&plain, &secure}) {
    const std::u16string url = server->Url("/files/item.xml");
    EXPECT_EQ(LoadConfigDocument(url), 0) << Utf16ToUtf8(url);
    EXPECT_EQ(Assistant::GetItemCount(), 3U);
    // The base keeps scheme, host and port of the server asked, so a base left over from the first
    // pass would fail the second.
    EXPECT_EQ(Assistant::GetRootAttribute("base"), server->base() + "/files/");
  }
  // A 404 answer has an empty body, which is no document.
  EXPECT_TRUE(Failed(LoadConfigDocument(plain.Url("/files/none.xml"))));
}

TEST(ConfigBaseAddressTest, CutsAfterTheLastSlashInTheCodePage) {
  EXPECT_EQ(ConfigBaseAddress(u"http://a.cn/x/y.xml", 1252), "http://a.cn/x/");
  // é is the single byte E9 in code page 1252, where UTF-8 would take two.
  EXPECT_EQ(ConfigBaseAddress(u"http://a.cn/é/y", 1252), "http://a.cn/\xE9/");
  EXPECT_EQ(ConfigBaseAddress(u"noslash", 936), "noslash");
  EXPECT_EQ(ConfigBaseAddress(u"", 936), "");
}

// A file whose name merely contains "http" later on is still a file.
TEST_F(LoadConfigDocumentTest, OnlyTheFirstFourCharactersDecide) {
  // The folder is called "http", but the path given is absolute and so begins with a slash.
  const auto file = machine_.temp() / "http" / "item.xml";
  WriteFile(file, kThreeItems);
  EXPECT_EQ(LoadConfigDocument(Utf8ToUtf16(file.string())), hresult::kOk);
  EXPECT_EQ(Assistant::GetRootAttribute("base"), "");
}

}  // namespace
}  // namespace Zerapet::Network
