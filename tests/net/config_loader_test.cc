#include "net/config_loader.h"

#include <gtest/gtest.h>

#include <string>

#include "common/utf.h"
#include "engine/config_document.h"
#include "net/fetch_into_memory.h"
#include "tests/net/net_test_support.h"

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
  ASSERT_EQ(LoadConfigDocument(u"c:\\vlmconfig\\ITEM.xml"), hresult::kOk);
  EXPECT_EQ(Assistant::GetItemCount(), 3U);
}

TEST_F(LoadConfigDocumentTest, MissingFileAnswersTheReadErrorAndEmptiesTheModel) {
  const auto file = machine_.temp() / "item.xml";
  WriteFile(file, kThreeItems);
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
  std::string base;
};

class WebSourceTest : public ::testing::TestWithParam<WebCase> {
 protected:
  ScopedMachine machine_;
};

// Every address starting with "http" in any case is fetched (the fetch
// cannot connect yet); the base is set all the same and is all the model
// holds.
TEST_P(WebSourceTest, IsFetchedAndLeavesOnlyTheBase) {
  EXPECT_EQ(LoadConfigDocument(GetParam().source), kCannotConnect);
  EXPECT_EQ(Assistant::GetRootAttribute("base"), GetParam().base);
  EXPECT_EQ(Assistant::GetItemCount(), 0U);
  EXPECT_TRUE(Assistant::IsConfigLoaded());
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, WebSourceTest,
    ::testing::Values(WebCase{u"https://assistant.velmorabank.com.cn/assistant/item.xml",
                              "https://assistant.velmorabank.com.cn/assistant/"},
                      WebCase{u"HTTP://A.CN/ITEM.XML", "HTTP://A.CN/"},
                      WebCase{u"HtTpS://a.cn/", "HtTpS://a.cn/"},
                      WebCase{u"httpitem.xml", "httpitem.xml"},
                      // The base is the address in the machine's code page (936).
                      WebCase{u"http://a.cn/配置/item.xml", "http://a.cn/\xC5\xE4\xD6\xC3/"}));

TEST(ConfigBaseAddressTest, CutsAfterTheLastSlashInTheCodePage) {
  EXPECT_EQ(ConfigBaseAddress(u"http://a.cn/x/y.xml", 1252), "http://a.cn/x/");
  EXPECT_EQ(ConfigBaseAddress(u"http://a.cn/é/y", 1252), "http://a.cn/\xE9/");
  EXPECT_EQ(ConfigBaseAddress(u"noslash", 936), "noslash");
  EXPECT_EQ(ConfigBaseAddress(u"", 936), "");
}

// A file whose name merely contains "http" later on is still a file.
TEST_F(LoadConfigDocumentTest, OnlyTheFirstFourCharactersDecide) {
  const auto file = machine_.temp() / "http" / "item.xml";
  WriteFile(file, kThreeItems);
  EXPECT_EQ(LoadConfigDocument(Utf8ToUtf16(file.string())), hresult::kOk);
  EXPECT_EQ(Assistant::GetRootAttribute("base"), "");
}

}  // namespace
}  // namespace Zerapet::Network
