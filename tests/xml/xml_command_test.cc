#include <gtest/gtest.h>

#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

TEST(VlmctlXml, WellFormedFile) {
  TempDir dir;
  WriteFile(dir / "good.xml", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<checkitems base='x'/>\n");
  const ProcessResult result =
      RunVlmctl({"--root", (dir / "root").string(), "xml", (dir / "good.xml").string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "well-formed\n");
  // The command works on the file alone and makes no environment root.
  EXPECT_FALSE(std::filesystem::exists(dir / "root"));
}

TEST(VlmctlXml, ListsEveryProblem) {
  TempDir dir;
  WriteFile(dir / "bad.xml", "<a><b></a></c><!-- open");
  const ProcessResult result =
      RunVlmctl({"--root", (dir / "root").string(), "xml", (dir / "bad.xml").string()});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_EQ(result.out,
            "unended_start_tag element=b offset=3\n"
            "lone_end_tag element=c offset=10\n"
            "unterminated_tag_syntax markup=comment element= offset=14\n");
}

TEST(VlmctlXml, UnreadableFile) {
  TempDir dir;
  const ProcessResult result =
      RunVlmctl({"--root", (dir / "root").string(), "xml", (dir / "missing.xml").string()});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("missing.xml"), std::string::npos);
}

}  // namespace
}  // namespace Zerapet::Testing
