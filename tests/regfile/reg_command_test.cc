// vlmctl reg, run as a real process: reg.exe's switches and output.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/regfile/reg_file_test_support.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

// Runs the vlmctl program as a child process and compares the exit code, output and error text of
// its reg command with exact strings. The runs of one test share a root directory below the
// fixture's temporary directory, so what one run stores is what the next one finds, and nothing
// else links them. Most tests fill that root with AddSample, then query, change or delete the tree
// and query it again. The test of the deep tree also writes rows straight into the root's SQLite
// database between runs.
constexpr const char* kDone = "The operation completed successfully.\n";
// Expected on the error stream, unlike kDone, which comes on standard output. Query, delete and
// export share this text for a missing key or value.
constexpr const char* kNotFound =
    "ERROR: The system was unable to find the specified registry key or value.\n";

class RegCommandTest : public ::testing::Test {
 protected:
  // Takes the arguments by value because it puts the root and the word "reg" in front of them; the
  // case tables keep theirs unchanged. The input holds the answers to Yes/No questions, one to a
  // line.
  ProcessResult Reg(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"--root", (dir_ / "root").string(), "reg"});
    return RunVlmctl(args, input);
  }
  // An ASSERT in here ends this helper and not the test that called it: a failed step is reported,
  // but the test's later lines still run. The exit code is compared first so that a failure shows
  // the program's own error text.
  void MustSucceed(std::vector<std::string> args) {
    const ProcessResult result = Reg(args);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    ASSERT_EQ(result.out, kDone);
  }

  // Stores one value of each of six types, and the order matters: queries list values as they were
  // added here, which kSampleValues repeats. Subkeys come back sorted instead, so Empty is listed
  // before Sub although Sub is made first.
  void AddSample() {
    MustSucceed({"add", "HKCU\\Software\\T", "/v", "s", "/d", "C:\\x \"y\"", "/f"});
    MustSucceed({"add", "HKCU\\Software\\T", "/v", "n", "/t", "REG_DWORD", "/d", "42"});
    // 0x100000000 is 2^32, one more than a REG_DWORD can hold, so a value cut to 32 bits would
    // come back as 0.
    MustSucceed({"add", "HKCU\\Software\\T", "/v", "q", "/t", "REG_QWORD", "/d", "0x100000000"});
    // The data is a, a backslash, the digit 0 and b: without /s, those two middle characters
    // separate the strings of a REG_MULTI_SZ.
    MustSucceed({"add", "HKCU\\Software\\T", "/v", "m", "/t", "REG_MULTI_SZ", "/d", "a\\0b"});
    MustSucceed({"add", "HKCU\\Software\\T", "/v", "b", "/t", "REG_BINARY", "/d", "00ff1A"});
    MustSucceed({"add", "HKCU\\Software\\T", "/v", "e", "/t", "REG_EXPAND_SZ", "/d", "%TEMP%"});
    MustSucceed({"add", "HKCU\\Software\\T\\Sub", "/ve", "/d", "inner"});
    // With neither /v nor /ve the key is made without a value, so a query prints just its path.
    MustSucceed({"add", "HKCU\\Software\\T\\Empty"});
  }

  TempDir dir_;
};

// Numbers and bytes are printed in one fixed form whatever was typed: 42 comes back as 0x2a, and
// 00ff1A as 00FF1A.
constexpr const char* kSampleValues =
    "    s    REG_SZ    C:\\x \"y\"\n"
    "    n    REG_DWORD    0x2a\n"
    "    q    REG_QWORD    0x100000000\n"
    "    m    REG_MULTI_SZ    a\\0b\n"
    "    b    REG_BINARY    00FF1A\n"
    "    e    REG_EXPAND_SZ    %TEMP%\n";

// Pins the layout down to the blank lines: a key's path, its values and an empty line, then the
// paths of its subkeys, or with /s a block for each subkey. Searches with /f, and /ve together
// with /s, end with a count of matches.
TEST_F(RegCommandTest, QueryOutputs) {
  AddSample();
  // Names match without regard to case but print as stored: /v N shows n. A default value that
  // isn't set still succeeds and prints "(value not set)". A search pattern may match part of a
  // name: e*t finds "Empt" in Empty. It is held against the key's own name and not its path, or
  // the "e\T" in Software\T\Sub would make Sub a second match.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"query", "hkcu\\Software\\T"},
       std::string("\nHKEY_CURRENT_USER\\Software\\T\n") + kSampleValues +
           "\nHKEY_CURRENT_USER\\Software\\T\\Empty\nHKEY_CURRENT_USER\\Software\\T\\Sub\n"},
      {{"query", "HKCU\\Software\\T", "/v", "N"},
       "\nHKEY_CURRENT_USER\\Software\\T\n    n    REG_DWORD    0x2a\n\n"},
      {{"query", "HKCU\\Software\\T\\Sub", "/ve"},
       "\nHKEY_CURRENT_USER\\Software\\T\\Sub\n    (Default)    REG_SZ    inner\n\n"},
      {{"query", "HKCU\\Software\\T", "/ve"},
       "\nHKEY_CURRENT_USER\\Software\\T\n    (Default)    REG_SZ    (value not set)\n\n"},
      {{"query", "HKCU\\Software\\T", "/s"},
       std::string("\nHKEY_CURRENT_USER\\Software\\T\n") + kSampleValues +
           "\nHKEY_CURRENT_USER\\Software\\T\\Empty\n"
           "\nHKEY_CURRENT_USER\\Software\\T\\Sub\n    (Default)    REG_SZ    inner\n\n"},
      {{"query", "HKCU\\Software\\T", "/t", "REG_DWORD,REG_QWORD"},
       "\nHKEY_CURRENT_USER\\Software\\T\n    n    REG_DWORD    0x2a\n"
       "    q    REG_QWORD    0x100000000\n"
       "\nHKEY_CURRENT_USER\\Software\\T\\Empty\nHKEY_CURRENT_USER\\Software\\T\\Sub\n"},
      {{"query", "HKCU\\Software", "/s", "/ve"},
       "\nHKEY_CURRENT_USER\\Software\\T\\Sub\n    (Default)    REG_SZ    inner\n\n"
       "End of search: 1 match(es) found.\n"},
      {{"query", "HKCU\\Software\\T", "/f", "TEMP"},
       "\nHKEY_CURRENT_USER\\Software\\T\n    e    REG_EXPAND_SZ    %TEMP%\n\n"
       "End of search: 1 match(es) found.\n"},
      {{"query", "HKCU\\Software\\T", "/f", "e*t", "/s"},
       "\nHKEY_CURRENT_USER\\Software\\T\\Empty\nEnd of search: 1 match(es) found.\n"},
      {{"query", "HKCU\\Software\\T", "/f", "IN?ER", "/s"},
       "\nHKEY_CURRENT_USER\\Software\\T\\Sub\n    (Default)    REG_SZ    inner\n\n"
       "End of search: 1 match(es) found.\n"},
      {{"query", "HKCU\\Software\\T", "/f", "sub", "/k"},
       "\nHKEY_CURRENT_USER\\Software\\T\\Sub\nEnd of search: 1 match(es) found.\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult result = Reg(c.args);
    EXPECT_EQ(result.exit_code, 0) << c.args[1] << " " << result.err;
    // The last argument labels a failure, since many cases query the same key.
    EXPECT_EQ(result.out, c.out) << c.args.back();
  }
}

// Failures leave standard output empty and put the message on the error stream. A syntax error
// points to the help of the subcommand in use, and an unknown subcommand to that of REG itself.
TEST_F(RegCommandTest, QueryFailures) {
  AddSample();
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"query", "HKCU\\Software\\Missing"}, kNotFound},
      {{"query", "HKCU\\Software\\T", "/v", "missing"}, kNotFound},
      {{"query", "HKXX\\Software"}, "ERROR: Invalid key name.\nType \"REG QUERY /?\" for usage.\n"},
      {{"query", "HKCU\\Software\\T", "/v", "a", "/ve"},
       "ERROR: Invalid syntax.\nType \"REG QUERY /?\" for usage.\n"},
      {{"query", "HKCU\\Software\\T", "/t", "REG_TEXT"},
       "ERROR: Invalid syntax.\nType \"REG QUERY /?\" for usage.\n"},
      {{"frobnicate"}, "ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult result = Reg(c.args);
    EXPECT_EQ(result.exit_code, 1) << c.args[1];
    EXPECT_EQ(result.err, c.err) << c.args[1];
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(RegCommandTest, AddConvertsDataAndAsksBeforeOverwriting) {
  AddSample();
  // Without /f an existing value brings up the question. Declining is no error: the exit code is
  // 0, and the refusal follows the question on the same line because the program prints no line
  // break after it.
  const ProcessResult no = Reg({"add", "HKCU\\Software\\T", "/v", "n", "/d", "x"}, "no\n");
  EXPECT_EQ(no.exit_code, 0);
  EXPECT_EQ(no.out, "Value n exists, overwrite(Yes/No)? The operation was canceled by the user.\n");
  // "maybe" is neither yes nor no, so the question is put again and the second input line, "y",
  // answers it. That is why the expected output holds the question twice.
  const ProcessResult yes =
      Reg({"add", "HKCU\\Software\\T", "/v", "n", "/t", "REG_DWORD", "/d", "0x10"}, "maybe\ny\n");
  EXPECT_EQ(yes.exit_code, 0);
  EXPECT_EQ(yes.out,
            "Value n exists, overwrite(Yes/No)? Value n exists, overwrite(Yes/No)? "
            "The operation completed successfully.\n");
  // /s gives add another separator, so x#y is stored as two strings; the query below still shows
  // them with \0 between.
  MustSucceed(
      {"add", "HKCU\\Software\\T", "/v", "m", "/t", "REG_MULTI_SZ", "/s", "#", "/d", "x#y", "/f"});
  MustSucceed({"add", "HKCU\\Software\\T", "/v", "big", "/t", "REG_DWORD_BIG_ENDIAN", "/d", "1"});

  const ProcessResult query =
      Reg({"query", "HKCU\\Software\\T", "/t", "REG_DWORD,REG_MULTI_SZ,REG_DWORD_BIG_ENDIAN"});
  EXPECT_EQ(query.out,
            "\nHKEY_CURRENT_USER\\Software\\T\n    n    REG_DWORD    0x10\n"
            "    m    REG_MULTI_SZ    x\\0y\n    big    REG_DWORD_BIG_ENDIAN    0x1\n"
            "\nHKEY_CURRENT_USER\\Software\\T\\Empty\nHKEY_CURRENT_USER\\Software\\T\\Sub\n");

  // 4294967296 is 2^32, one above the largest REG_DWORD. 12ab has hexadecimal letters but no 0x in
  // front, so it is no number either. The key HKCU\X does not exist yet, so data must be converted
  // before the key is made, or the last check of this test would find an empty key.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"add", "HKCU\\X", "/v", "d", "/t", "REG_DWORD", "/d", "4294967296"},
           {"add", "HKCU\\X", "/v", "d", "/t", "REG_DWORD", "/d", "12ab"}}) {
    const ProcessResult bad = Reg(args);
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.err, "ERROR: Invalid syntax. Specify valid numeric value for '/d'.\n");
  }
  // Three digits make one byte and a half, so an odd count is refused although each digit is
  // valid.
  const ProcessResult bad_hex = Reg({"add", "HKCU\\X", "/v", "b", "/t", "REG_BINARY", "/d", "abc"});
  EXPECT_EQ(bad_hex.exit_code, 1);
  EXPECT_EQ(bad_hex.err, "ERROR: Invalid syntax. Specify valid hexadecimal value for '/d'.\n");
  EXPECT_EQ(Reg({"query", "HKCU\\X"}).exit_code, 1);  // nothing was made
}

TEST_F(RegCommandTest, DeleteAsksAndRemoves) {
  AddSample();
  const ProcessResult keep = Reg({"delete", "HKCU\\Software\\T", "/v", "s"}, "n\n");
  EXPECT_EQ(keep.out,
            "Delete the registry value s (Yes/No)? The operation was canceled by the user.\n");
  // Success here also proves that the "n" above kept the value, because deleting a value that is
  // gone fails, as the next check shows.
  const ProcessResult value = Reg({"delete", "HKCU\\Software\\T", "/v", "s"}, "yes\n");
  EXPECT_EQ(value.out,
            "Delete the registry value s (Yes/No)? The operation completed successfully.\n");
  // /f skips the question but not the check that the value exists.
  EXPECT_EQ(Reg({"delete", "HKCU\\Software\\T", "/v", "s", "/f"}).err, kNotFound);

  // /va empties the key of values and leaves the key itself and its subkeys, which the query after
  // it still lists.
  MustSucceed({"delete", "HKCU\\Software\\T", "/va", "/f"});
  EXPECT_EQ(Reg({"query", "HKCU\\Software\\T"}).out,
            "\nHKEY_CURRENT_USER\\Software\\T\n"
            "\nHKEY_CURRENT_USER\\Software\\T\\Empty\nHKEY_CURRENT_USER\\Software\\T\\Sub\n");

  // Without /v, /ve or /va the key goes together with its subkeys. The question spells out the
  // root's full name although HKCU was typed.
  const ProcessResult key = Reg({"delete", "HKCU\\Software\\T"}, "y\n");
  EXPECT_EQ(key.out,
            "Permanently delete the registry key HKEY_CURRENT_USER\\Software\\T (Yes/No)? "
            "The operation completed successfully.\n");
  EXPECT_EQ(Reg({"query", "HKCU\\Software\\T"}).err, kNotFound);
  EXPECT_EQ(Reg({"delete", "HKCU\\Software\\T", "/f"}).exit_code, 1);
  // A root key can't be deleted, even with /f.
  EXPECT_EQ(Reg({"delete", "HKCU", "/f"}).exit_code, 1);
}

TEST_F(RegCommandTest, ImportExportRoundTripOfARealExport) {
  const std::string original = Platform::Testing::Fixture("wuauserv.reg");
  WriteFile(dir_ / "in.reg", original);
  // The new root has its own Windows' update service; the export is another
  // PC's, which the import is to reproduce exactly.
  MustSucceed({"delete", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\wuauserv", "/f"});
  MustSucceed({"import", (dir_ / "in.reg").string()});
  const std::string out = (dir_ / "out.reg").string();
  MustSucceed({"export", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\wuauserv", out});
  // Compares the whole files, so a changed order, line break or encoding fails as well as a wrong
  // value.
  EXPECT_EQ(ReadFile(out), original);

  // A round trip alone would also pass if import and export misread the data in the same way; this
  // query shows the values as decoded.
  const ProcessResult query =
      Reg({"query", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\wuauserv\\TriggerInfo\\0"});
  EXPECT_EQ(query.out,
            "\nHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\wuauserv\\TriggerInfo\\0\n"
            "    Type    REG_DWORD    0x5\n    Action    REG_DWORD    0x1\n"
            "    Guid    REG_BINARY    E6CA9F65DB5BA94DB1FFCA2A178D46E0\n\n");

  // An existing file is kept unless the user agrees or /y is given.
  WriteFile(out, "old");
  const ProcessResult ask =
      Reg({"export", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\wuauserv", out}, "no\n");
  EXPECT_EQ(ask.out, "File " + out +
                         " already exists. Overwrite (Yes/No)? The operation was canceled by the "
                         "user.\n");
  EXPECT_EQ(ReadFile(out), "old");
  MustSucceed({"export", "HKLM\\SYSTEM\\CurrentControlSet\\Services\\wuauserv", out, "/y"});
  EXPECT_EQ(ReadFile(out), original);

  EXPECT_EQ(Reg({"export", "HKLM\\Nope", out, "/y"}).err, kNotFound);
}

TEST_F(RegCommandTest, ImportOfRegedit4AndViews) {
  // REGEDIT4 files are not UTF-16. The four bytes of Name are 中文 in code page 936, and the hex(2)
  // data has one byte for each character: 25,41,25,00 is %A% and its terminator.
  WriteFile(dir_ / "four.reg",
            "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor]\r\n"
            "\"Name\"=\"\xD6\xD0\xCE\xC4\"\r\n\"Path\"=hex(2):25,41,25,00\r\n\r\n");
  MustSucceed({"import", (dir_ / "four.reg").string(), "/reg:32"});
  EXPECT_EQ(Reg({"query", "HKLM\\SOFTWARE\\Vendor", "/reg:32"}).out,
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\n    Name    REG_SZ    中文\n"
            "    Path    REG_EXPAND_SZ    %A%\n\n");
  // Without /reg:32 the query looks at the 64-bit view, where the import left nothing; the same
  // key is reached there through Wow6432Node.
  EXPECT_EQ(Reg({"query", "HKLM\\SOFTWARE\\Vendor"}).err, kNotFound);
  EXPECT_EQ(Reg({"query", "HKLM\\SOFTWARE\\Wow6432Node\\Vendor", "/v", "Name"}).exit_code, 0);
}

TEST_F(RegCommandTest, BadFileNamesTheLineAndImportsNothing) {
  WriteFile(dir_ / "bad.reg",
            Platform::Testing::Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
                                         "[HKEY_CURRENT_USER\\Good]\r\n\"a\"=\"1\"\r\n\r\n"
                                         "[HKEY_CURRENT_USER\\Bad]\r\n\"b\"=hex:01,zz\r\n\r\n"));
  const ProcessResult result = Reg({"import", (dir_ / "bad.reg").string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err,
            "ERROR: line 7: bad byte \"zz\" in hex data: expected two hexadecimal digits\n");
  EXPECT_EQ(Reg({"query", "HKCU\\Good"}).err, kNotFound);

  const ProcessResult missing = Reg({"import", (dir_ / "none.reg").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err,
            "ERROR: Error opening the file. There may be a disk or file system error.\n");
}

// A database made elsewhere may hold a tree far deeper than Windows makes;
// reg query /s and reg export walk it with a small stack.
TEST_F(RegCommandTest, VeryDeepTreeNeedsNoDeepStack) {
  constexpr int kLevels = 3000;
  // This first run creates the database and its tables. Without it sqlite3_open would make an
  // empty file and the INSERT would find no table.
  MustSucceed({"add", "HKLM\\SOFTWARE\\Start"});
  {
    sqlite3* db = nullptr;
    // Row i gets the id 1000000 + i and the row before it as parent: row 2 is 1000002 below
    // 1000001, and row 1 hangs below id 1. The fold column holds the upper-case D with its high
    // byte first, the name column d with its low byte first.
    ASSERT_EQ(sqlite3_open((dir_ / "root" / "registry.db").c_str(), &db), SQLITE_OK);
    // Keys "d", each below the one before, from HKEY_LOCAL_MACHINE down.
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kLevels) +
        ") INSERT INTO registry_keys(id, parent, fold, name, last_write) "
        "SELECT 1000000 + i, CASE WHEN i = 1 THEN 1 ELSE 999999 + i END, X'0044', X'6400', 0 "
        "FROM n";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  // The shell takes the program's path as $0 and the rest as "$@", so no argument needs quoting.
  // The limit is in KiB, which makes a stack of 1 MiB. If ulimit fails, && keeps the program from
  // running with a larger stack, and exec makes the exit code the program's own.
  const auto with_small_stack = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", "ulimit -s 1024 && exec \"$0\" \"$@\"", VlmctlPath(), "--root",
                               (dir_ / "root").string(), "reg"});
    return RunProcess("/bin/sh", args);
  };
  const ProcessResult query = with_small_stack({"query", "HKLM\\d", "/s"});
  ASSERT_EQ(query.exit_code, 0) << query.err.substr(0, 2000);
  std::size_t blocks = 0;
  // A path holds the root's name once, after a line break, however deep it is, so each hit is one
  // key's block.
  for (std::size_t at = query.out.find("\nHKEY_LOCAL_MACHINE\\d"); at != std::string::npos;
       at = query.out.find("\nHKEY_LOCAL_MACHINE\\d", at + 1)) {
    ++blocks;
  }
  EXPECT_EQ(blocks, static_cast<std::size_t>(kLevels));

  const ProcessResult search = with_small_stack({"query", "HKLM\\d", "/s", "/f", "d", "/k"});
  EXPECT_EQ(search.exit_code, 0) << search.err.substr(0, 2000);
  // The key the search starts from is not counted, just those below it: 2999 of the 3000.
  EXPECT_NE(search.out.find("End of search: " + std::to_string(kLevels - 1) + " match(es) found."),
            std::string::npos);

  const ProcessResult exported =
      with_small_stack({"export", "HKLM\\d", (dir_ / "deep.reg").string(), "/y"});
  EXPECT_EQ(exported.exit_code, 0) << exported.err.substr(0, 2000);
}

}  // namespace
}  // namespace Zerapet::Testing
