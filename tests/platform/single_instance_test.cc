#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Platform {
namespace {

constexpr const char* kName = "{8C17348F-DCC9-4094-A780-C62A09928B80}";

std::string Probe(const std::string& mode, const std::filesystem::path& directory) {
  const auto result =
      Zerapet::Testing::RunProcess(SINGLE_INSTANCE_PROBE, {mode, directory.string(), kName});
  return result.out;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  LockOutcome Acquire(std::unique_ptr<SingleInstanceLock>& lock) {
    return SingleInstanceLock::TryAcquireIn(temp_.path(), kName, lock);
  }
  Zerapet::Testing::TempDir temp_;
};

TEST_F(SingleInstanceTest, AnotherProcessFindsTheLockHeld) {
  std::unique_ptr<SingleInstanceLock> lock;
  ASSERT_EQ(Acquire(lock), LockOutcome::kAcquired);
  EXPECT_EQ(lock->path(), temp_ / (std::string(kName) + ".lock"));
  EXPECT_EQ(Probe("try", temp_.path()), "held\n");
}

// flock belongs to the open file: a second opening in the same process is
// refused too, and is left without a lock object.
TEST_F(SingleInstanceTest, SecondHolderInTheSameProcessIsRefused) {
  std::unique_ptr<SingleInstanceLock> first;
  std::unique_ptr<SingleInstanceLock> second;
  ASSERT_EQ(Acquire(first), LockOutcome::kAcquired);
  EXPECT_EQ(Acquire(second), LockOutcome::kHeld);
  EXPECT_EQ(second, nullptr);
}

TEST_F(SingleInstanceTest, ClosingReleasesTheLock) {
  std::unique_ptr<SingleInstanceLock> lock;
  ASSERT_EQ(Acquire(lock), LockOutcome::kAcquired);
  lock.reset();
  EXPECT_EQ(Probe("try", temp_.path()), "acquired\n");
  EXPECT_EQ(Acquire(lock), LockOutcome::kAcquired);
}

TEST_F(SingleInstanceTest, DeathOfTheHolderReleasesTheLock) {
  EXPECT_EQ(Probe("die", temp_.path()), "acquired\n");
  std::unique_ptr<SingleInstanceLock> lock;
  EXPECT_EQ(Acquire(lock), LockOutcome::kAcquired);
}

TEST_F(SingleInstanceTest, FolderThatCannotHoldTheFileFails) {
  std::unique_ptr<SingleInstanceLock> lock;
  EXPECT_EQ(SingleInstanceLock::TryAcquireIn(temp_ / "missing", kName, lock), LockOutcome::kFailed);
  EXPECT_EQ(lock, nullptr);
}

TEST(PrivateFolderTest, IsMadeClosedToOthers) {
  Zerapet::Testing::TempDir temp;
  const auto folder = PrivateFolderIn(temp.path());
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->parent_path(), temp.path());
  EXPECT_EQ(std::filesystem::status(*folder).permissions(), std::filesystem::perms::owner_all);
  // Made once, found again.
  EXPECT_EQ(PrivateFolderIn(temp.path()), folder);
}

TEST(PrivateFolderTest, OpenOrForeignFoldersAreRefused) {
  Zerapet::Testing::TempDir temp;
  const auto folder = PrivateFolderIn(temp.path());
  ASSERT_TRUE(folder.has_value());
  std::filesystem::permissions(*folder, std::filesystem::perms::all);
  std::string error;
  EXPECT_EQ(PrivateFolderIn(temp.path(), &error), std::nullopt);
  EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;

  // A link in the folder's place is refused even when it leads to a
  // private folder.
  std::filesystem::remove(*folder);
  std::filesystem::create_directory(temp / "elsewhere");
  std::filesystem::permissions(temp / "elsewhere", std::filesystem::perms::owner_all);
  std::filesystem::create_directory_symlink(temp / "elsewhere", *folder);
  EXPECT_EQ(PrivateFolderIn(temp.path()), std::nullopt);
}

TEST(UserRuntimeDirectoryTest, PrefersXdgRuntimeDir) {
  Zerapet::Testing::TempDir temp;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string previous = saved != nullptr ? saved : "";
  setenv("XDG_RUNTIME_DIR", temp.path().c_str(), 1);
  EXPECT_EQ(UserRuntimeDirectory(), temp.path());
  // A relative or missing folder is not taken.
  setenv("XDG_RUNTIME_DIR", "relative", 1);
  EXPECT_NE(UserRuntimeDirectory(), std::filesystem::path("relative"));
  if (saved != nullptr) {
    setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
}  // namespace Zerapet::Platform
