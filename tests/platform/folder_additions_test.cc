// Taking away what a command added to a folder, and only that.
#include "platform/folder_additions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"

namespace Zerapet::Platform {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(FolderAdditions, AnExistingFolderKeepsWhatItHeld) {
  Testing::TempDir temp;
  const fs::path folder = temp / "root";
  Testing::WriteFile(folder / "keep.txt", "kept");
  Testing::WriteFile(folder / "keep" / "inner.txt", "kept too");
  Testing::WriteFile(temp / "outside.txt", "outside");

  const FolderAdditions additions(folder);
  Testing::WriteFile(folder / "new.txt", "new");
  Testing::WriteFile(folder / "drive_c" / "Windows" / "win.ini", "new");
  // An entry added inside a folder that was there stays: only the top level
  // is compared.
  Testing::WriteFile(folder / "keep" / "added.txt", "new");
  fs::create_symlink(temp / "outside.txt", folder / "link");
  fs::create_directory_symlink(temp.path(), folder / "folder_link");

  std::string error;
  ASSERT_TRUE(additions.RemoveAdded(&error)) << error;
  EXPECT_EQ(Names(folder), (std::set<std::string>{"keep", "keep.txt"}));
  EXPECT_EQ(Testing::ReadFile(folder / "keep.txt"), "kept");
  EXPECT_EQ(Testing::ReadFile(folder / "keep" / "inner.txt"), "kept too");
  // Links were taken away, never what they point to.
  EXPECT_EQ(Testing::ReadFile(temp / "outside.txt"), "outside");
  EXPECT_TRUE(fs::exists(temp / "root"));
}

TEST(FolderAdditions, AFolderMadeIsRemovedWithTheParentsMadeForIt) {
  Testing::TempDir temp;
  Testing::WriteFile(temp / "other.txt", "other");
  const FolderAdditions additions(temp / "a" / "b" / "root");
  Testing::WriteFile(temp / "a" / "b" / "root" / "machine.json", "{}");

  std::string error;
  ASSERT_TRUE(additions.RemoveAdded(&error)) << error;
  EXPECT_EQ(Names(temp.path()), std::set<std::string>{"other.txt"});

  // Nothing made: nothing to remove, and no failure.
  const FolderAdditions nothing(temp / "never");
  EXPECT_TRUE(nothing.RemoveAdded(&error)) << error;
  EXPECT_EQ(Names(temp.path()), std::set<std::string>{"other.txt"});
}

}  // namespace
}  // namespace Zerapet::Platform
