// vlmctl key qz, run as a real process: the token state library beside
// vlmctl, the stand-in vendor module over SoftHSM found along
// LD_LIBRARY_PATH in a folder of the test's own.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "tests/qzforvlmrbk/softhsm_tokens.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {
namespace {

// Cleared before and after each test, so that neither the caller's environment nor an earlier test
// reaches the vlmctl process.
const char* const kVariables[] = {"LD_LIBRARY_PATH", "TZ", "VLM_TEST_P11_VENDOR_VALUE",
                                  "VLM_PKCS11_MODULE"};

class KeyQzCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) unsetenv(name);
    // The folder is empty until InstallModule runs, so a test that does not call it sees a missing
    // module.
    setenv("LD_LIBRARY_PATH", modules_.path().c_str(), 1);
    // POSIX zones count westward, so CST-8 is eight hours ahead of UTC.
    setenv("TZ", "CST-8", 1);
  }
  void TearDown() override {
    for (const char* name : kVariables) unsetenv(name);
  }
  void InstallModule() {
    // copy_file throws when the target exists, so this can run only once per test.
    std::filesystem::copy_file(QZ_VENDOR_MODULE_FILE, modules_ / "VLMRBKP11V211.so");
  }

  TempDir modules_;
  SoftHsmTokens tokens_;
};

TEST_F(KeyQzCommandTest, WithoutTheModule) {
  const auto result = RunVlmctl({"key", "qz"});
  // A missing module is a state to report, not a failure of the command, hence exit code 0.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "state: 1 (the PKCS #11 module is missing or does not work)\nend date: (none)\n");
}

TEST_F(KeyQzCommandTest, OneTokenWithACertificate) {
  ASSERT_TRUE(tokens_.AddToken("key")) << tokens_.error();
  ASSERT_TRUE(tokens_.AddCertificate("key", MakeCertificate("20251231160000Z"))) << tokens_.error();
  setenv("VLM_TEST_P11_VENDOR_VALUE", "vendor", 1);
  InstallModule();
  const auto result = RunVlmctl({"key", "qz"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // 16:00 UTC on 31 December is midnight on 1 January in the zone that SetUp chose.
  EXPECT_EQ(result.out, "state: 3 (one token)\nend date: 2026-01-01 00:00\n");
}

TEST_F(KeyQzCommandTest, TakesNoArguments) {
  const auto result = RunVlmctl({"key", "qz", "now"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "usage: vlmctl key qz\n");
}

}  // namespace
}  // namespace Zerapet::Testing
