#include "common/digest.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace Zerapet {
namespace {

struct DigestCase {
  int kind;
  std::string input;
  std::string expected;
};

class DigestTest : public testing::TestWithParam<DigestCase> {};

TEST_P(DigestTest, BytesAndFileGiveTheKnownDigest) {
  const DigestCase& c = GetParam();
  EXPECT_EQ(DigestHex(c.kind, c.input), c.expected);

  Testing::TempDir dir;
  Testing::WriteFile(dir / "data.bin", c.input);
  EXPECT_EQ(DigestFileHex(c.kind, dir / "data.bin"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    KnownVectors, DigestTest,
    testing::Values(
        // MD4 comes from OpenSSL's legacy provider.
        DigestCase{0, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        DigestCase{1, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        DigestCase{1, "", "d41d8cd98f00b204e9800998ecf8427e"},
        DigestCase{2, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        DigestCase{3, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{4, "abc", ""}, DigestCase{-1, "abc", ""}));

TEST(DigestFileTest, LargeFileIsReadInFull) {
  Testing::TempDir dir;
  const std::string data(300 * 1024 + 7, 'x');  // several read chunks
  Testing::WriteFile(dir / "big.bin", data);
  EXPECT_EQ(DigestFileHex(1, dir / "big.bin"), DigestHex(1, data));
}

TEST(DigestFileTest, UnreadableFileGivesEmptyText) {
  Testing::TempDir dir;
  EXPECT_EQ(DigestFileHex(1, dir / "missing.bin"), "");
  EXPECT_EQ(DigestFileHex(1, dir.path()), "");  // a folder
}

}  // namespace
}  // namespace Zerapet
