#include "platform/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace Zerapet::Platform {
namespace {

using Testing::ReadFile;
using Testing::TempDir;
using Testing::WriteFile;

TEST(ReadWholeFileTest, ReadsEveryByte) {
  TempDir dir;
  const std::string data("a\0b\r\n\xFF", 6);
  WriteFile(dir / "f", data);
  std::string bytes;
  EXPECT_EQ(ReadWholeFile(dir / "f", file_attribute::kNormal, bytes), hresult::kOk);
  EXPECT_EQ(bytes, data);
}

TEST(ReadWholeFileTest, ErrorsAreWindowsHResults) {
  TempDir dir;
  std::string bytes = "old";
  EXPECT_EQ(ReadWholeFile(dir / "missing", 0, bytes), HResultFromWin32(Win32Error::kFileNotFound));
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(ReadWholeFile(dir / "no" / "such" / "file", 0, bytes),
            HResultFromWin32(Win32Error::kPathNotFound));
  EXPECT_EQ(ReadWholeFile(dir.path(), 0, bytes), HResultFromWin32(Win32Error::kAccessDenied));
}

TEST(ReadWholeFileTest, FileShorterThanItsSizeIsEndOfFile) {
  // sysfs attributes report a size of one page and hold a few bytes.
  const std::filesystem::path attribute = "/sys/devices/system/cpu/online";
  std::error_code ec;
  if (std::filesystem::file_size(attribute, ec) != 4096) GTEST_SKIP() << "no sysfs here";
  std::string bytes;
  EXPECT_EQ(ReadWholeFile(attribute, 0, bytes), hresult::kEndOfFile);
  EXPECT_FALSE(bytes.empty());
  EXPECT_LT(bytes.size(), 4096u);
}

TEST(WriteWholeFileTest, CreatesAndReplaces) {
  TempDir dir;
  EXPECT_EQ(WriteWholeFile(dir / "f", file_attribute::kNormal, "first"), hresult::kOk);
  EXPECT_EQ(ReadFile(dir / "f"), "first");
  EXPECT_EQ(WriteWholeFile(dir / "f", file_attribute::kNormal, "2"), hresult::kOk);
  EXPECT_EQ(ReadFile(dir / "f"), "2");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(WriteWholeFileTest, KeepsPermissionsAndFollowsSymbolicLinks) {
  TempDir dir;
  WriteFile(dir / "target", "old");
  ASSERT_EQ(chmod((dir / "target").c_str(), 0640), 0);
  std::filesystem::create_symlink(dir / "target", dir / "link");

  EXPECT_EQ(WriteWholeFile(dir / "link", file_attribute::kNormal, "new"), hresult::kOk);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));  // the link itself stays
  EXPECT_EQ(ReadFile(dir / "target"), "new");
  struct stat info {};
  ASSERT_EQ(stat((dir / "target").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(WriteWholeFileTest, RelativeSymbolicLinkIsResolvedFromItsFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "etc");
  WriteFile(dir / "etc" / "real", "old");
  std::filesystem::create_symlink("real", dir / "etc" / "link");
  EXPECT_EQ(WriteWholeFile(dir / "etc" / "link", 0, "new"), hresult::kOk);
  EXPECT_EQ(ReadFile(dir / "etc" / "real"), "new");
}

TEST(WriteWholeFileTest, ReadOnlyAttributeCreatesAFileWithoutWritePermission) {
  TempDir dir;
  EXPECT_EQ(WriteWholeFile(dir / "ro", file_attribute::kReadOnly, "x"), hresult::kOk);
  struct stat info {};
  ASSERT_EQ(stat((dir / "ro").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0222, 0u);
}

TEST(WriteWholeFileTest, FailuresLeaveTheOldContent) {
  TempDir dir;
  EXPECT_EQ(WriteWholeFile(dir / "missing" / "f", 0, "x"),
            HResultFromWin32(Win32Error::kPathNotFound));
  EXPECT_EQ(WriteWholeFile(dir.path(), 0, "x"), HResultFromWin32(Win32Error::kAccessDenied));

  if (geteuid() != 0) {  // root may write anywhere
    WriteFile(dir / "locked" / "f", "old");
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
    EXPECT_TRUE(Failed(WriteWholeFile(dir / "locked" / "f", 0, "new")));
    EXPECT_EQ(ReadFile(dir / "locked" / "f"), "old");
    chmod((dir / "locked").c_str(), 0755);
  }
}

}  // namespace
}  // namespace Zerapet::Platform
