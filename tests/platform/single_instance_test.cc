#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/run_process.h"
#include "tests/support/scoped_variable.h"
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

using Zerapet::Testing::ScopedVariable;

// Without a runtime folder the lock lives in the user's own cache folder,
// where no other user can make the folder first (as one could in /tmp).
TEST(UserRuntimeDirectoryTest, WithoutXdgRuntimeDirTheUsersCacheFolderHoldsIt) {
  Zerapet::Testing::TempDir temp;
  const ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
  const ScopedVariable cache("XDG_CACHE_HOME", (temp / "cache").c_str());
  const auto folder = UserRuntimeDirectory();
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(folder->parent_path(), temp / "cache");
  EXPECT_EQ(std::filesystem::status(*folder).permissions(), std::filesystem::perms::owner_all);

  // Without XDG_CACHE_HOME: .cache in the home folder.
  const ScopedVariable no_cache("XDG_CACHE_HOME", nullptr);
  const ScopedVariable home("HOME", (temp / "home").c_str());
  EXPECT_EQ(UserRuntimeDirectory()->parent_path(), temp / "home" / ".cache");

  // A runtime folder open to others is not taken either.
  std::filesystem::create_directory(temp / "open");
  std::filesystem::permissions(temp / "open", std::filesystem::perms::all);
  const ScopedVariable open_runtime("XDG_RUNTIME_DIR", (temp / "open").c_str());
  EXPECT_EQ(UserRuntimeDirectory()->parent_path(), temp / "home" / ".cache");
}

// A lock that cannot be taken for another reason than another instance
// says why.
TEST(UserRuntimeDirectoryTest, LockThatCannotBeTakenSaysWhy) {
  Zerapet::Testing::TempDir temp;
  const ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
  const ScopedVariable cache("XDG_CACHE_HOME", temp.path().c_str());
  const auto folder = PrivateFolderIn(temp.path());
  ASSERT_TRUE(folder.has_value());
  std::filesystem::permissions(*folder, std::filesystem::perms::all);  // opened to everyone
  std::unique_ptr<SingleInstanceLock> lock;
  std::string error;
  EXPECT_EQ(SingleInstanceLock::TryAcquire(kName, lock, &error), LockOutcome::kFailed);
  EXPECT_NE(error.find(folder->string()), std::string::npos) << error;

  error.clear();
  EXPECT_EQ(SingleInstanceLock::TryAcquireIn(temp / "missing", kName, lock, &error),
            LockOutcome::kFailed);
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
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
