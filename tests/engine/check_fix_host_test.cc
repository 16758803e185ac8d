// The hosts check and fix on a real hosts file in a fresh environment root,
// through the group operations as the page runs them.
#include "engine/check_fix_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/check_fix.h"
#include "tests/engine/check_fix_test_support.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Assistant {
namespace {

using namespace std::string_literals;
using Testing::CheckFixFixture;
using Testing::Entry;
using Zerapet::Testing::ReadFile;
using Zerapet::Testing::WriteFile;

class CheckFixHostTest : public CheckFixFixture {
 protected:
  std::filesystem::path HostsFile() {
    return *root().MapPath(u"C:\\Windows\\System32\\drivers\\etc\\hosts");
  }
  static CheckList HostList(const std::vector<std::string>& hosts) {
    CheckList list;
    list.type = "host";
    for (const std::string& host : hosts) list.entries.push_back(Entry(host));
    return list;
  }
};

TEST_F(CheckFixHostTest, FixRemovesTheLineAndKeepsEverythingElse) {
  const std::string before =
      "# Copyright\r\n127.0.0.1 localhost\r\n127.0.0.1 ebank.example.cn\r\n"
      "10.0.0.1 intranet\r\n";
  WriteFile(HostsFile(), before);
  CheckList list = HostList({"ebank.example.cn", "www.example.cn"});

  EXPECT_EQ(RunListCheck(list, false), check_result::Failed);
  EXPECT_EQ(list.entries[0].status, check_result::Failed);
  EXPECT_EQ(list.entries[1].status, check_result::Passed);
  EXPECT_EQ(RunListFix(list), check_result::Passed);
  EXPECT_EQ(ReadFile(HostsFile()), "# Copyright\r\n127.0.0.1 localhost\r\n10.0.0.1 intranet\r\n");
  EXPECT_EQ(RunListCheck(list, false), check_result::Passed);
}

TEST_F(CheckFixHostTest, NamesInCapitalsAndLfLineEnds) {
  WriteFile(HostsFile(), "1.2.3.4   EBANK.Example.CN   # moved \n::1 localhost\n");
  CheckList list = HostList({"ebank.example.cn"});
  EXPECT_EQ(RunListCheck(list, false), check_result::Failed);
  EXPECT_EQ(RunListFix(list), check_result::Passed);
  EXPECT_EQ(ReadFile(HostsFile()), "::1 localhost\n");
}

TEST_F(CheckFixHostTest, AdjacentLinesTakeTwoRounds) {
  WriteFile(HostsFile(), "1.1.1.1 bank.cn\n2.2.2.2 bank.cn\n3.3.3.3 other.cn\n");
  CheckList list = HostList({"bank.cn"});
  EXPECT_EQ(RunListCheck(list, false), check_result::Failed);
  EXPECT_EQ(RunListFix(list), check_result::Passed);
  EXPECT_EQ(ReadFile(HostsFile()), "2.2.2.2 bank.cn\n3.3.3.3 other.cn\n");
  EXPECT_EQ(RunListCheck(list, false), check_result::Failed);
  EXPECT_EQ(RunListFix(list), check_result::Passed);
  EXPECT_EQ(ReadFile(HostsFile()), "3.3.3.3 other.cn\n");
}

TEST_F(CheckFixHostTest, MissingFileFailsTheGroupAndIsNeverMade) {
  std::filesystem::remove(HostsFile());
  CheckList list = HostList({"bank.cn"});
  EXPECT_EQ(RunListCheck(list, false), check_result::Failed);
  EXPECT_EQ(list.entries[0].status, check_result::NotChecked);
  EXPECT_EQ(RunListFix(list), check_result::NotPossible);
  EXPECT_FALSE(std::filesystem::exists(HostsFile()));
}

// An object that no check has loaded writes nothing, whatever it is asked.
TEST_F(CheckFixHostTest, FixWithoutACheckOfThisRunWritesNothing) {
  WriteFile(HostsFile(), "1.1.1.1 bank.cn\n");
  CheckFixHost host;
  ConfigEntry entry = Entry("bank.cn");
  EXPECT_EQ(host.BeginFix(), check_result::Passed);
  EXPECT_EQ(host.Fix(entry), check_result::NotPossible);
  EXPECT_EQ(host.EndFix(), check_result::NotPossible);
  EXPECT_EQ(ReadFile(HostsFile()), "1.1.1.1 bank.cn\n");

  // Nor after a check that could not read the file.
  std::filesystem::remove(HostsFile());
  EXPECT_EQ(host.BeginCheck(), check_result::Failed);
  EXPECT_EQ(host.EndFix(), check_result::NotPossible);
  EXPECT_FALSE(std::filesystem::exists(HostsFile()));
}

// The real machine's root links the hosts file to /etc/hosts: the fix
// replaces the link's target and leaves the link.
TEST_F(CheckFixHostTest, WriteFollowsTheLink) {
  const Zerapet::Testing::TempDir outside;
  const std::filesystem::path system_hosts = outside / "hosts";
  WriteFile(system_hosts, "127.0.0.1 localhost\n6.6.6.6 bank.cn\n");
  std::filesystem::remove(HostsFile());
  std::filesystem::create_symlink(system_hosts, HostsFile());

  CheckList list = HostList({"bank.cn"});
  EXPECT_EQ(RunListCheck(list, false), check_result::Failed);
  EXPECT_EQ(RunListFix(list), check_result::Passed);
  EXPECT_TRUE(std::filesystem::is_symlink(HostsFile()));
  // The match of the last line takes the file's final line end with it.
  EXPECT_EQ(ReadFile(system_hosts), "127.0.0.1 localhost");
}

// NULs, lone CRs, bytes that are not UTF-8 and a line of megabytes are kept
// byte for byte around the removed line.
TEST_F(CheckFixHostTest, OddBytesAroundTheLineAreKept) {
  const std::string odd = "a\0b\rc\xff\xfe\xc0\n"s + std::string(1u << 20, 'z') + "\n";
  WriteFile(HostsFile(), odd + "7.7.7.7 bank.cn\n" + odd);
  CheckList list = HostList({"bank.cn"});
  EXPECT_EQ(RunListCheck(list, false), check_result::Failed);
  EXPECT_EQ(RunListFix(list), check_result::Passed);
  EXPECT_EQ(ReadFile(HostsFile()), odd + odd);
}

TEST_F(CheckFixHostTest, HostTextThatMakesNoExpression) {
  WriteFile(HostsFile(), "1.1.1.1 bank.cn\n");
  CheckList list = HostList({"bank(.cn"});
  EXPECT_EQ(RunListCheck(list, false), check_result::NotPossible);
}

}  // namespace
}  // namespace Zerapet::Assistant
