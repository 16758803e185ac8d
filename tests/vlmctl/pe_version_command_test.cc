// vlmctl pe-version --set: the library files a setup program leaves, read back by
// pe-version itself and by the file check of a configuration document.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

class VlmctlPeVersionTest : public ::testing::Test {
 protected:
  ProcessResult Vlmctl(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"--root", root_});
    return RunVlmctl(args, input);
  }

  TempDir temp_;
  std::string root_ = (temp_ / "root").string();
};

TEST_F(VlmctlPeVersionTest, SetFileIsReadBackAndPassesTheFileCheck) {
  // A 32-bit program's System32 is SysWOW64: the file lands where the check looks.
  const std::string driver = "C:\\Windows\\System32\\Velmora\\VelmoraKey.dll";
  const auto set = Vlmctl({"pe-version", "--set", "1.2.0.8", driver});
  ASSERT_EQ(set.exit_code, 0) << set.err;
  EXPECT_TRUE(std::filesystem::is_regular_file(temp_ / "root/drive_c/Windows/SysWOW64/Velmora" /
                                               "VelmoraKey.dll"));

  const auto read = Vlmctl({"pe-version", driver});
  EXPECT_EQ(read.exit_code, 0) << read.err;
  EXPECT_EQ(read.out, "file version:    1.2.0.8\nproduct version: 1.2.0.8\n");

  const std::string document = temp_.path() / "doc.xml";
  WriteFile(document, "<checkitems><config type=\"file\"><entry version=\"1.2.0.8\">" + driver +
                          "</entry></config></checkitems>");
  const auto checked = Vlmctl({"session", "--config", document}, "[\"check\",\"file\"]\n");
  EXPECT_EQ(checked.out, "{\"type\":\"i4\",\"value\":2}\n") << checked.err;

  // A second --set replaces the file with the newer version.
  ASSERT_EQ(Vlmctl({"pe-version", "--set", "1.2.0.9", driver}).exit_code, 0);
  EXPECT_EQ(Vlmctl({"pe-version", driver}).out,
            "file version:    1.2.0.9\nproduct version: 1.2.0.9\n");
}

TEST_F(VlmctlPeVersionTest, TextThatIsNotAFourPartVersionWritesNothing) {
  for (const char* version : {"1.2.0", "1.2.0.65536", "1.2.0.x", "", "1.2.0.8.1"}) {
    SCOPED_TRACE(version);
    const auto set = Vlmctl({"pe-version", "--set", version, "C:\\Velmora\\bad.dll"});
    EXPECT_EQ(set.exit_code, 2);
    EXPECT_NE(set.err.find("is not a version"), std::string::npos) << set.err;
    EXPECT_FALSE(std::filesystem::exists(temp_ / "root/drive_c/Velmora/bad.dll"));
  }
  EXPECT_EQ(Vlmctl({"pe-version", "--set", "1.0.0.0"}).exit_code, 2);
}

}  // namespace
}  // namespace Zerapet::Testing
