#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>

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

// Reading what is not a regular file must not wait for a writer: nothing is
// read, as its size (0) says. Should the reading block, the guard opens the
// FIFO for writing so that the test ends, and fails.
TEST(ReadWholeFileTest, FifoIsNotWaitedFor) {
  TempDir dir;
  const auto fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes = "old";
  auto reading = std::async(std::launch::async,
                            [&] { return ReadWholeFile(fifo, file_attribute::kNormal, bytes); });
  if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    reading.wait();
    close(writer);
    FAIL() << "ReadWholeFile waited for a writer of the FIFO";
  }
  EXPECT_EQ(reading.get(), hresult::kOk);
  EXPECT_EQ(bytes, "");
}

TEST(ReadWholeFileTest, DeviceAndSocketAnswerAtOnce) {
  TempDir dir;
  std::string bytes = "old";
  // A character device has no size: nothing is read from it.
  EXPECT_EQ(ReadWholeFile("/dev/zero", file_attribute::kNormal, bytes), hresult::kOk);
  EXPECT_EQ(bytes, "");

  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "s").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_TRUE(Failed(ReadWholeFile(dir / "s", file_attribute::kNormal, bytes)));
  EXPECT_EQ(bytes, "");
  close(listener);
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

// A new file gets the permissions the umask leaves, as any program's new
// file would; an existing one keeps its own (above).
TEST(WriteWholeFileTest, NewFilesFollowTheUmask) {
  TempDir dir;
  struct Case {
    mode_t umask;
    std::uint32_t attributes;
    mode_t expected;
  };
  for (const Case& c :
       {Case{022, file_attribute::kNormal, 0644}, Case{077, 0, 0600},
        Case{002, file_attribute::kNormal, 0664}, Case{027, file_attribute::kReadOnly, 0440}}) {
    const mode_t saved = umask(c.umask);
    const auto file = dir / std::to_string(c.umask * 1000 + c.attributes);
    const HResult written = WriteWholeFile(file, c.attributes, "x");
    umask(saved);
    ASSERT_EQ(written, hresult::kOk);
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.expected) << "umask " << std::oct << c.umask;
  }
}

// A replacement killed half way leaves its temporary file behind; the next
// write of the same file removes it. Temporaries of other files, and one
// still held by a writer at work, stay.
TEST(WriteWholeFileTest, StaleTemporariesOfTheSameFileAreRemoved) {
  TempDir dir;
  WriteFile(dir / "hosts", "old");
  WriteFile(dir / ".hosts.a1B2c3", std::string(4096, 'x'));
  WriteFile(dir / ".hosts.Zz9999", "half");
  WriteFile(dir / ".hosts.busy00", "in use");
  WriteFile(dir / ".other.a1B2c3", "another file's");
  WriteFile(dir / ".hosts.toolong1", "not ours");
  const int busy = open((dir / ".hosts.busy00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);

  EXPECT_EQ(WriteWholeFile(dir / "hosts", file_attribute::kNormal, "new"), hresult::kOk);
  close(busy);
  EXPECT_EQ(ReadFile(dir / "hosts"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir / ".hosts.a1B2c3"));
  EXPECT_FALSE(std::filesystem::exists(dir / ".hosts.Zz9999"));
  EXPECT_TRUE(std::filesystem::exists(dir / ".hosts.busy00"));
  EXPECT_TRUE(std::filesystem::exists(dir / ".other.a1B2c3"));
  EXPECT_TRUE(std::filesystem::exists(dir / ".hosts.toolong1"));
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
