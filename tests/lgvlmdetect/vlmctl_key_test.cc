// vlmctl key lg: the library loaded by name from vlmctl's folder, each check
// on one line.
#include "tests/lgvlmdetect/lg_key_fixture.h"
#include "tests/support/run_process.h"

namespace Zerapet::Testing {
namespace {

TEST_F(LgKeyTest, VlmctlRunsTheSevenChecksOfTheLibrary) {
  const Bytes certificate = MakeTestCertificate("user", 9, "20301231200000Z");
  // The seed 0xC0 explains the key ID line expected below, c0 to cf in hex.
  simulator_->AddKey("sdb", MakeKey(0xC0, {{"c", 0, {{0, certificate}}}}));
  Register(certificate);
  // vlmctl inherits the zone. The certificate ends at 20:00 UTC on 31 December 2030, which is
  // 04:00 on 1 January 2031 in Shanghai.
  setenv("TZ", "Asia/Shanghai", 1);
  const auto result =
      RunProcess(VLMCTL_PROGRAM, {"--root", (temp_ / "root").string(), "key", "lg"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "CheckKeyConnection\t0\ta key is attached\n"
            "CheckKeyFactory\t0\tmaker written\tLinguo\n"
            "CheckKeyLockStatus\t0\tnot locked\n"
            "CheckKeyMTEnable\t1\tkey tool not running\n"
            "CheckKeyId\t0\tkey ID written\tc0c1c2c3c4c5c6c7c8c9cacbcccdcecf\n"
            "CheckKeyCertReg\t0\tevery certificate registered\n"
            "CheckKeyCertDate\t0\texpiry date written\t2031-01-01\n");
}

// A missing key is a result and not an error of the program: it still exits with 0 and prints all
// seven lines. The maker and tool checks answer as usual, as neither needs a key.
TEST_F(LgKeyTest, VlmctlWithoutAKey) {
  const auto result =
      RunProcess(VLMCTL_PROGRAM, {"--root", (temp_ / "root").string(), "key", "lg"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "CheckKeyConnection\t1\tno key\n"
            "CheckKeyFactory\t0\tmaker written\tLinguo\n"
            "CheckKeyLockStatus\t2\tno key\n"
            "CheckKeyMTEnable\t1\tkey tool not running\n"
            "CheckKeyId\t1\tno key\n"
            "CheckKeyCertReg\t2\tno key\n"
            "CheckKeyCertDate\t2\tno key\n");
  // A key kind that vlmctl does not know is a usage error, with exit code 2.
  EXPECT_EQ(RunProcess(VLMCTL_PROGRAM, {"key", "qq"}).exit_code, 2);
}

}  // namespace
}  // namespace Zerapet::Testing
