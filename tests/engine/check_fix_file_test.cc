// The file check and its fix: real files in a fresh environment root, the
// downloads from a loopback HTTP(S) server through the process's agent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/digest.h"
#include "engine/check_fix.h"
#include "engine/config_document.h"
#include "engine/replace_file.h"
#include "net/assistant_http.h"
#include "probes/pending_file_renames.h"
#include "tests/engine/check_fix_test_support.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Assistant {
namespace {

using Testing::Attributes;
using Testing::CheckFixFixture;
using Testing::Entry;
using Zerapet::Testing::HttpTestServer;
using Zerapet::Testing::ReadFile;
using Zerapet::Testing::TempDir;
using Zerapet::Testing::WriteFile;

constexpr std::string_view kNewBytes = "new control, version 2";
constexpr std::u16string_view kTarget = u"C:\\Bank\\control.dll";

std::string Md5(std::string_view bytes) {
  return DigestHex(static_cast<int>(DigestKind::kMd5), bytes);
}
std::string Sha1(std::string_view bytes) {
  return DigestHex(static_cast<int>(DigestKind::kSha1), bytes);
}

// One plain and one TLS server for the whole program, serving the files of
// one folder; the agent trusts the test CA from its first use.
class Servers : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(Zerapet::Testing::MakeTestCertificates(folder_.path(), certificates_));
    setenv(Network::kExtraCaFileVariable, certificates_.ca_file.c_str(), 1);
    WriteFile(folder_ / "served/control.dll", kNewBytes);
    plain_ = new HttpTestServer(nullptr, folder_ / "served");
    secure_ = new HttpTestServer(&certificates_, folder_ / "served");
  }
  void TearDown() override {
    delete plain_;
    delete secure_;
  }
  static inline HttpTestServer* plain_ = nullptr;
  static inline HttpTestServer* secure_ = nullptr;

 private:
  TempDir folder_;
  Zerapet::Testing::TestCertificates certificates_;
};
// GoogleTest's registration before main.
// NOLINTNEXTLINE(cert-err58-cpp)
::testing::Environment* const servers = ::testing::AddGlobalTestEnvironment(new Servers);

class CheckFixFileTest : public CheckFixFixture {
 protected:
  void SetUp() override {
    CheckFixFixture::SetUp();
    ClearConfigDocument();
    SetRootAttribute("base", Servers::plain_->base() + "/files/");
  }
  void TearDown() override {
    ClearConfigDocument();
    CheckFixFixture::TearDown();
  }
  std::filesystem::path Host(std::u16string_view windows_path) {
    return *root().MapPath(windows_path);
  }
  static CheckResult Check(const ConfigEntry& entry) {
    ConfigEntry copy = entry;
    return GetCheckFix("file")->Check(copy);
  }
  static CheckResult Fix(const ConfigEntry& entry) {
    ConfigEntry copy = entry;
    return GetCheckFix("file")->Fix(copy);
  }
  static ConfigEntry Target(Attributes attributes) {
    return Entry("%SystemDrive%\\Bank\\control.dll", std::move(attributes));
  }
};

TEST_F(CheckFixFileTest, CheckAgainstDigests) {
  const ConfigEntry entry = Target({{"md5", Md5(kNewBytes)}, {"sha1", Sha1(kNewBytes)}});
  EXPECT_EQ(Check(entry), check_result::Failed);
  WriteFile(Host(kTarget), "old control");
  EXPECT_EQ(Check(entry), check_result::Outdated);
  WriteFile(Host(kTarget), kNewBytes);
  EXPECT_EQ(Check(entry), check_result::Passed);
  // A variable that expands beyond 260 characters names no file.
  EXPECT_EQ(Check(Entry("%SystemDrive%\\" + std::string(300, 'x'))), check_result::Failed);
}

// A relative "remote" is made absolute against the document's base; the
// download replaces the old file and the check then passes.
TEST_F(CheckFixFileTest, FixDownloadsVerifiesAndReplaces) {
  WriteFile(Host(kTarget), "old control");
  const ConfigEntry entry = Target({{"remote", "control.dll"}, {"md5", Md5(kNewBytes)}});
  EXPECT_EQ(Check(entry), check_result::Outdated);
  EXPECT_EQ(Fix(entry), check_result::Passed);
  EXPECT_EQ(ReadFile(Host(kTarget)), kNewBytes);
  EXPECT_FALSE(std::filesystem::exists(Host(u"C:\\Bank\\control.dll.download")));
  EXPECT_EQ(Check(entry), check_result::Passed);
}

TEST_F(CheckFixFileTest, DownloadsThatAreNotInstalled) {
  WriteFile(Host(kTarget), "old control");
  const std::filesystem::path leftover = Host(u"C:\\Bank\\control.dll.download");
  struct Case {
    const char* what;
    Attributes attributes;
  };
  const Case cases[] = {
      {"digest differs", {{"remote", "control.dll"}, {"md5", Md5("something else")}}},
      {"sha1 differs", {{"remote", "control.dll"}, {"sha1", Sha1("something else")}}},
      {"no digest over http", {{"remote", "control.dll"}}},
      {"404 answer", {{"remote", "missing.dll"}, {"md5", Md5(kNewBytes)}}},
      {"server gone", {{"remote", "http://127.0.0.1:1/control.dll"}, {"md5", Md5(kNewBytes)}}},
  };
  for (const Case& c : cases) {
    // A file an earlier attempt left, with the right digest, is no download.
    WriteFile(leftover, kNewBytes);
    EXPECT_EQ(Fix(Target(c.attributes)), check_result::Failed) << c.what;
    EXPECT_EQ(ReadFile(Host(kTarget)), "old control") << c.what;
    EXPECT_FALSE(std::filesystem::exists(leftover)) << c.what;
  }
}

TEST_F(CheckFixFileTest, WithoutDigestOnlyHttpsIsTrusted) {
  std::filesystem::create_directories(Host(u"C:\\Bank"));
  const ConfigEntry entry = Target({{"remote", Servers::secure_->base() + "/files/control.dll"}});
  EXPECT_EQ(Fix(entry), check_result::Passed);
  EXPECT_EQ(ReadFile(Host(kTarget)), kNewBytes);
}

TEST_F(CheckFixFileTest, RefusedAddressesAndTargets) {
  struct Case {
    std::string text;
    std::string remote;
  };
  const Case cases[] = {
      {"%SystemDrive%\\Bank\\control.dll", ""},
      {"%SystemDrive%\\Bank\\control.dll", "file:///etc/passwd"},
      {"%SystemDrive%\\Bank\\control.dll", "../../control.dll"},
      {"%SystemDrive%\\Bank\\control.dll", "..%2F..%2fcontrol.dll"},
      {"%SystemDrive%\\Bank\\..\\..\\Windows\\control.dll", "control.dll"},
      {"%SystemDrive%\\Bank\\CON", "control.dll"},
      {"%SystemDrive%\\Bank\\nul.txt", "control.dll"},
      {"%SystemDrive%\\Bank\\control.dll:stream", "control.dll"},
      {"\\\\.\\C:\\control.dll", "control.dll"},
      {"Bank\\control.dll", "control.dll"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fix(Entry(c.text, {{"remote", c.remote}, {"md5", Md5(kNewBytes)}})),
              check_result::NotPossible)
        << c.text << " " << c.remote;
  }
  EXPECT_FALSE(std::filesystem::exists(Host(u"C:\\Windows\\control.dll")));
}

// A file held open with a lock, as a loaded library is on Windows.
class HeldOpen {
 public:
  explicit HeldOpen(const std::filesystem::path& file)
      : fd_(open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd_, LOCK_SH), 0);
  }
  ~HeldOpen() { close(fd_); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

 private:
  int fd_;
};

TEST_F(CheckFixFileTest, TargetInUseMovesToOld) {
  WriteFile(Host(kTarget), "old control");
  WriteFile(Host(u"C:\\Bank\\control.dll.old"), "older still");
  const HeldOpen in_use(Host(kTarget));
  EXPECT_EQ(Fix(Target({{"remote", "control.dll"}, {"md5", Md5(kNewBytes)}})),
            check_result::Passed);
  EXPECT_EQ(ReadFile(Host(kTarget)), kNewBytes);
  EXPECT_EQ(ReadFile(Host(u"C:\\Bank\\control.dll.old")), "old control");
  const auto pending = System::ReadPendingRenames();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].source, u"C:\\Bank\\control.dll.old");
  EXPECT_EQ(pending[0].destination, u"");

  EXPECT_EQ(System::ApplyPendingRenames(), 1u);
  EXPECT_FALSE(std::filesystem::exists(Host(u"C:\\Bank\\control.dll.old")));
  EXPECT_TRUE(System::ReadPendingRenames().empty());
}

// When even the rename fails (here the ".old" name is a folder that cannot
// go), the file is put in place at the next restart and the fix succeeds.
TEST_F(CheckFixFileTest, TargetInUseThatCannotMoveIsReplacedAtRestart) {
  WriteFile(Host(kTarget), "old control");
  WriteFile(Host(u"C:\\Bank\\control.dll.old\\keep"), "x");
  {
    const HeldOpen in_use(Host(kTarget));
    EXPECT_EQ(Fix(Target({{"remote", "control.dll"}, {"md5", Md5(kNewBytes)}})),
              check_result::Passed);
  }
  EXPECT_EQ(ReadFile(Host(kTarget)), "old control");
  const auto pending = System::ReadPendingRenames();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].source, std::u16string(kTarget) + u".download");
  EXPECT_EQ(pending[0].destination, kTarget);
  EXPECT_TRUE(pending[0].replace_existing);

  EXPECT_EQ(System::ApplyPendingRenames(), 1u);
  EXPECT_EQ(ReadFile(Host(kTarget)), kNewBytes);
}

TEST_F(CheckFixFileTest, ReplaceFileWithoutSource) {
  EXPECT_EQ(ReplaceFile(kTarget, u"C:\\nothing.download"), hresult::kFail);
}

}  // namespace
}  // namespace Zerapet::Assistant
