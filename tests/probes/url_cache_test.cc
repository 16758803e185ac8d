// Internet Explorer's emulated URL cache and history, and ClearIECache over
// them, on fresh machines.
#include "probes/url_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/utf.h"
#include "probes/internet_settings.h"
#include "tests/probes/machine_fixture.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::System {
namespace {

using Zerapet::Testing::ReadFile;
using Zerapet::Testing::WriteFile;
namespace type = cache_entry_type;

// Opened under the current-user root. The test below writes its folder overrides here as the
// values Cache and History.
constexpr std::u16string_view kUserShellFolders =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// One row per profile. The paths are Windows paths in which {} holds the place of the user name,
// known only once the machine exists.
struct FolderCase {
  std::string profile;
  std::u16string cache;
  std::u16string cookies;
  std::u16string history;
};

// Each profile keeps the folders where its Windows keeps them.
TEST(UrlCacheFolderTest, FoldersAreTheProfilesOwn) {
  const FolderCase cases[] = {
      {"win7-sp1-x64",
       u"C:\\Users\\{}\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files",
       u"C:\\Users\\{}\\AppData\\Roaming\\Microsoft\\Windows\\Cookies",
       u"C:\\Users\\{}\\AppData\\Local\\Microsoft\\Windows\\History"},
      {"win10-x64-pro", u"C:\\Users\\{}\\AppData\\Local\\Microsoft\\Windows\\INetCache",
       u"C:\\Users\\{}\\AppData\\Local\\Microsoft\\Windows\\INetCookies",
       u"C:\\Users\\{}\\AppData\\Local\\Microsoft\\Windows\\History"},
      {"xp-sp3-x86", u"C:\\Documents and Settings\\{}\\Local Settings\\Temporary Internet Files",
       u"C:\\Documents and Settings\\{}\\Cookies",
       u"C:\\Documents and Settings\\{}\\Local Settings\\History"},
  };
  for (const FolderCase& c : cases) {
    // Built inside the loop, so each profile's machine is gone before the next one is set up.
    MachineFixture machine(c.profile);
    ASSERT_TRUE(machine.ready());
    const std::u16string user = Utf8ToUtf16(machine.root().settings().user_name);
    const auto expect = [&](UrlCacheFolder folder, std::u16string path) {
      // The path is taken by value, so the table row stays untouched. It must contain {}:
      // otherwise find gives npos and replace throws std::out_of_range.
      path.replace(path.find(u"{}"), 2, user);
      EXPECT_EQ(UrlCacheFolderPath(folder), machine.Map(path)) << c.profile;
    };
    expect(UrlCacheFolder::kCache, c.cache);
    expect(UrlCacheFolder::kCookies, c.cookies);
    expect(UrlCacheFolder::kHistory, c.history);
  }
}

// A folder moved in User Shell Folders is followed; without the value the
// folder is where Windows puts it.
TEST(UrlCacheFolderTest, UserShellFoldersAreFollowed) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  Platform::RegistryKey key;
  ASSERT_EQ(
      machine.root().registry().CreateKey(Platform::RegistryRoot::kCurrentUser, kUserShellFolders,
                                          Platform::reg_access::kAllAccess, key),
      Win32Error::kSuccess);
  // Stored as an expandable string, but with no %variable% in it, so the expected folder is the
  // text as written, on another drive than the default.
  ASSERT_EQ(key.SetString(u"Cache", u"D:\\IE Cache", Platform::RegType::kExpandSz),
            Win32Error::kSuccess);
  // The delete must succeed, which shows that the fresh machine had a History value. The look-up
  // below therefore really takes the fallback, not a value still in place.
  ASSERT_EQ(key.DeleteValue(u"History"), Win32Error::kSuccess);
  EXPECT_EQ(UrlCacheFolderPath(UrlCacheFolder::kCache), machine.Map(u"D:\\IE Cache"));
  const std::u16string user = Utf8ToUtf16(machine.root().settings().user_name);
  EXPECT_EQ(UrlCacheFolderPath(UrlCacheFolder::kHistory),
            machine.Map(u"C:\\Users\\" + user + u"\\AppData\\Local\\Microsoft\\Windows\\History"));
}

// One entry of every kind, with local files, and one in a cache group.
class ClearIECacheTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so the tests can rely on the full set of
  // entries being present.
  void SetUp() override {
    ASSERT_TRUE(machine_.ready());
    for (const UrlCacheEntry& entry : Entries()) {
      ASSERT_EQ(AddUrlCacheEntry(entry, "content of " + entry.url), 0) << entry.url;
    }
  }

  // Collects the URLs the three folder indexes still list. A set hides duplicates, so a doubled
  // entry has to be looked for in the list itself, as AddingAgainReplaces does.
  std::set<std::string> Remaining() const {
    std::set<std::string> urls;
    for (const UrlCacheFolder folder :
         {UrlCacheFolder::kCache, UrlCacheFolder::kCookies, UrlCacheFolder::kHistory}) {
      for (const UrlCacheEntry& entry : ListUrlCacheEntries(folder)) urls.insert(entry.url);
    }
    return urls;
  }
  // Starts from Entries() rather than from the index, so a file left on disk after its entry was
  // dropped still shows up. It answers with URLs so that the result compares directly with
  // Remaining().
  std::set<std::string> RemainingFiles() const {
    std::set<std::string> urls;
    for (const UrlCacheEntry& entry : Entries()) {
      if (entry.file.empty()) continue;
      if (std::filesystem::exists(*UrlCacheFolderPath(FolderOfType(entry.type)) / entry.file)) {
        urls.insert(entry.url);
      }
    }
    return urls;
  }

  // The fields are URL, type, file relative to the type's folder, and group. The grouped entry has
  // the same type as normal.js and differs in its group, 42, which lets the flag cases tell the
  // two apart. AddingAgainReplaces takes the first element, so that one needs a file.
  static std::vector<UrlCacheEntry> Entries() {
    return {
        {"http://bank.cn/normal.js", type::kNormal, "Content.IE5/ABCD1234/normal[1].js", 0},
        {"http://bank.cn/sticky.htm", type::kSticky, "Content.IE5/ABCD1234/sticky[1].htm", 0},
        {"http://bank.cn/edited.htm", type::kEdited, "Content.IE5/EFGH5678/edited[1].htm", 0},
        {"http://bank.cn/sparse.bin", type::kSparse, "Content.IE5/EFGH5678/sparse[1].bin", 0},
        {"http://bank.cn/grouped.js", type::kNormal, "Content.IE5/ABCD1234/grouped[1].js", 42},
        {"Cookie:user@bank.cn/", type::kCookie, "user@bank[1].txt", 0},
        {"Visited: user@http://bank.cn/", type::kUrlHistory, "", 0},
    };
  }
  MachineFixture machine_{"win7-sp1-x64"};
};

struct ClearCase {
  std::uint32_t flags;
  std::set<std::string> remaining;
};

TEST_F(ClearIECacheTest, EachFlagDeletesExactlyItsKinds) {
  const std::string normal = "http://bank.cn/normal.js";
  const std::string cookie = "Cookie:user@bank.cn/";
  const std::string history = "Visited: user@http://bank.cn/";
  const std::string grouped = "http://bank.cn/grouped.js";
  const std::set<std::string> all = {normal,
                                     "http://bank.cn/sticky.htm",
                                     "http://bank.cn/edited.htm",
                                     "http://bank.cn/sparse.bin",
                                     grouped,
                                     cookie,
                                     history};
  // Bit 1 drops history and bit 2 drops everything in the cache folder, grouped or not. Bit 4
  // drops cookies and the cache entries except a normal one without a group, so normal.js stays
  // while grouped.js goes. Bits add up: 6 removes what 2 and 4 remove and leaves history. Bit 8
  // has no effect.
  const ClearCase cases[] = {
      {0, all},
      {1,
       {normal, "http://bank.cn/sticky.htm", "http://bank.cn/edited.htm",
        "http://bank.cn/sparse.bin", grouped, cookie}},
      {2, {cookie, history}},
      {3, {cookie}},
      {4, {normal, history}},
      {6, {history}},
      {7, {}},
      {8, all},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags));
    // Each case starts from the full set.
    for (const UrlCacheEntry& entry : Entries()) {
      // Needed because the cases share one machine: after 7 has emptied it, case 8 could not find
      // the full set. Entries that are still there are replaced, not doubled.
      ASSERT_EQ(AddUrlCacheEntry(entry, "content of " + entry.url), 0);
    }
    EXPECT_EQ(ClearIECache(c.flags), 0);
    EXPECT_EQ(Remaining(), c.remaining);
    std::set<std::string> files = c.remaining;
    files.erase(history);  // history entries have no file
    // Checked apart from the index, since an entry could vanish from the list while its file
    // stays, or the other way round.
    EXPECT_EQ(RemainingFiles(), files);
  }
}

// Adding an entry again replaces it (and its file) instead of doubling it.
TEST_F(ClearIECacheTest, AddingAgainReplaces) {
  UrlCacheEntry entry = Entries()[0];
  ASSERT_EQ(AddUrlCacheEntry(entry, "new"), 0);
  const auto entries = ListUrlCacheEntries(UrlCacheFolder::kCache);
  // Counts in the list, because a set of URLs would show one entry even if two were stored.
  EXPECT_EQ(std::count(entries.begin(), entries.end(), entry), 1);
  EXPECT_EQ(ReadFile(*UrlCacheFolderPath(UrlCacheFolder::kCache) / entry.file), "new");
}

// Entries that cannot be stored are refused.
TEST_F(ClearIECacheTest, BadEntriesAreRefused) {
  // In order: no URL, an unaccepted type, two types at once, then file names that climb out, are
  // absolute, name a drive, climb out with backslashes (a\..\..\b ends one level above the folder)
  // or have an empty part, and last a cookie with a group.
  const UrlCacheEntry bad[] = {
      {"", type::kNormal, "", 0},
      {"http://a/", 0x2, "", 0},
      {"http://a/", type::kNormal | type::kSticky, "", 0},
      {"http://a/", type::kNormal, "../outside.txt", 0},
      {"http://a/", type::kNormal, "/etc/passwd", 0},
      {"http://a/", type::kNormal, "C:/x", 0},
      {"http://a/", type::kNormal, "a\\..\\..\\b", 0},
      {"http://a/", type::kNormal, "a//b", 0},
      {"Cookie:u@a/", type::kCookie, "", 7},
  };
  for (const UrlCacheEntry& entry : bad) {
    EXPECT_EQ(AddUrlCacheEntry(entry), hresult::kInvalidArg) << entry.url << " " << entry.file;
  }
}

// An index edited by hand never makes the clearing delete outside the
// folder, by a name or by a link on the way; a damaged index reads as
// empty and is cleared without harm.
TEST_F(ClearIECacheTest, NothingOutsideTheFolderIsDeleted) {
  const std::filesystem::path folder = *UrlCacheFolderPath(UrlCacheFolder::kCache);
  const std::filesystem::path outside = folder.parent_path() / "outside.txt";
  const std::filesystem::path elsewhere = folder.parent_path() / "elsewhere";
  WriteFile(outside, "keep");
  WriteFile(elsewhere / "victim.txt", "keep");
  // The name link/victim.txt has no .. and is not absolute, so it looks harmless until the link is
  // followed.
  std::filesystem::create_directory_symlink(elsewhere, folder / "link");
  // Replaces the index that SetUp built. The three records reach outside by .., through the link
  // and by an absolute path.
  WriteFile(folder / "url-cache.json",
            R"({"entries":[{"url":"a","kind":"normal","file":"../outside.txt"},)"
            R"({"url":"b","kind":"normal","file":"link/victim.txt"},)"
            R"({"url":"c","kind":"normal","file":")" +
                outside.string() + R"("}]})");
  EXPECT_EQ(ClearIECache(7), 0);
  EXPECT_EQ(ReadFile(outside), "keep");
  EXPECT_EQ(ReadFile(elsewhere / "victim.txt"), "keep");
  // The records themselves must be gone even though their targets were kept.
  EXPECT_TRUE(ListUrlCacheEntries(UrlCacheFolder::kCache).empty());

  // The closing brackets are missing, and the items are of the wrong shape too: a numeric URL, a
  // bare number and a record without a URL.
  WriteFile(folder / "url-cache.json", "{\"entries\": [{\"url\": 1}, 7, {\"kind\":\"normal\"}");
  EXPECT_TRUE(ListUrlCacheEntries(UrlCacheFolder::kCache).empty());
  EXPECT_EQ(ClearIECache(7), 0);
}

// A fresh machine has an empty cache; clearing it makes nothing.
TEST(ClearIECacheFreshTest, EmptyCacheIsLeftAlone) {
  MachineFixture machine("xp-sp3-x86");
  ASSERT_TRUE(machine.ready());
  EXPECT_EQ(ClearIECache(7), 0);
  // Neither setting up the machine nor clearing may create the folder.
  EXPECT_FALSE(std::filesystem::exists(*UrlCacheFolderPath(UrlCacheFolder::kCache)));
}

// vlmctl sets the cache up, lists it and clears it as the assistant does.
TEST(IeCacheVlmctlTest, AddListClear) {
  Zerapet::Testing::TempDir temp;
  const std::string root = (temp / "root").string();
  // Puts the root and the ie-cache command before the given arguments. The calls share their state
  // through the root directory, so each one sees what the earlier ones stored.
  const auto vlmctl = [&root](std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", root, "ie-cache"});
    return Zerapet::Testing::RunVlmctl(args);
  };
  ASSERT_EQ(vlmctl({"add", "normal", "http://a/x.js", "--file", "Content.IE5/X/x[1].js",
                    "--content", "x"})
                .exit_code,
            0);
  ASSERT_EQ(vlmctl({"add", "cookie", "Cookie:u@a/", "--file", "u@a[1].txt"}).exit_code, 0);
  ASSERT_EQ(vlmctl({"add", "sticky", "http://a/s", "--group", "9"}).exit_code, 0);
  // An unknown kind exits with 2, while the next call, with a known kind but a refused file name,
  // exits with 1.
  EXPECT_EQ(vlmctl({"add", "other", "http://a/"}).exit_code, 2);
  EXPECT_EQ(vlmctl({"add", "normal", "http://a/", "--file", "../x"}).exit_code, 1);
  // The cookie comes last although it was added second: the cache folder's entries are listed
  // before the cookies. The file and group columns appear only where they are set.
  EXPECT_EQ(vlmctl({"list"}).out,
            "normal\thttp://a/x.js\tfile=Content.IE5/X/x[1].js\nsticky\thttp://a/s\tgroup=9\n"
            "cookie\tCookie:u@a/\tfile=u@a[1].txt\n");
  ASSERT_EQ(vlmctl({"clear", "2"}).exit_code, 0);
  // Flag 2 took both cache entries and left the cookie. Unlike the plain list, the JSON form
  // writes the group even when it is 0.
  EXPECT_EQ(vlmctl({"list", "--json"}).out,
            R"([{"file":"u@a[1].txt","group":0,"kind":"cookie","url":"Cookie:u@a/"}])"
            "\n");
}

}  // namespace
}  // namespace Zerapet::System
