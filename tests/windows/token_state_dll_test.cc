// QZFORVLMRBK.dll as a Windows program uses it, against our PKCS #11 test
// module built as VLMRBKP11V211.DLL. The module is found through the DLL
// search path: each test installs it (or something else under its name) in
// a scratch folder named with SetDllDirectoryW.
#include <windows.h>

#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/lg_key_simulator.h"
#include "tests/windows/windows_test_support.h"

namespace Zerapet::Testing {
namespace {

using GetUsbkeyStateFunction = int (*)();
using GetCertEndDateFunction = const char* (*)();

const char kModuleName[] = "VLMRBKP11V211.DLL";

// The certificates the tests name: self-signed, each with its end time.
Bytes CertificateNamed(const std::string& name) {
  if (name == "end_20251231T1600Z.der") {
    return MakeTestCertificate("Token holder", 1001, "20251231160000Z");
  }
  if (name == "end_20270630T0000Z.der") {
    return MakeTestCertificate("Token holder 2", 1002, "20270630000000Z");
  }
  const std::string text = "This is not a certificate.\n";
  return Bytes(text.begin(), text.end());
}

class TokenStateDllTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SetDllDirectoryW(folder_.path().wstring().c_str())); }
  void TearDown() override { SetDllDirectoryW(nullptr); }

  void InstallModule(const std::string& built = VLM_TEST_MODULE) {
    ASSERT_TRUE(CopyFileW(HostPath(built).wstring().c_str(),
                          (folder_.path() / kModuleName).wstring().c_str(), FALSE));
  }

  // Tokens of the test module: one entry per token, certificate files
  // joined by ';'.
  void SetTokens(const std::vector<std::string>& tokens) {
    variables_.clear();
    variables_.push_back(std::make_unique<ScopedEnvironmentVariable>(
        "VLM_TEST_P11_TOKEN_COUNT", std::to_string(tokens.size())));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      variables_.push_back(std::make_unique<ScopedEnvironmentVariable>(
          "VLM_TEST_P11_TOKEN" + std::to_string(i), tokens[i]));
    }
  }

  // The file of a certificate the tests name, made in the test's folder.
  std::filesystem::path Certificate(const std::string& name) {
    const auto file = folder_.path() / name;
    if (!std::filesystem::exists(file)) {
      const Bytes bytes = CertificateNamed(name);
      std::ofstream out(file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    return file;
  }

  std::string Files(std::initializer_list<const char*> names) {
    std::string list;
    for (const char* name : names) list += Certificate(name).string() + ";";
    return list;
  }

  std::string Log() const { return ReadTextFile(log_file_); }

  ScratchFolder folder_;
  std::filesystem::path log_file_ = folder_.path() / "calls.log";
  ScopedEnvironmentVariable log_{"VLM_TEST_P11_LOG", log_file_.string()};
  std::vector<std::unique_ptr<ScopedEnvironmentVariable>> variables_;
};

struct Library {
  LoadedLibrary dll{"QZFORVLMRBK.dll"};
  GetUsbkeyStateFunction state = dll.Find<GetUsbkeyStateFunction>("GetUsbkeyState");
  GetCertEndDateFunction end_date = dll.Find<GetCertEndDateFunction>("GetCertEndDate");
};

TEST_F(TokenStateDllTest, ModuleInstalledAfterTheFirstCallIsUsedWithoutReloading) {
  SetTokens({Files({"end_20251231T1600Z.der"})});
  Library library;
  ASSERT_TRUE(library.dll.loaded());
  ASSERT_NE(library.state, nullptr);
  ASSERT_NE(library.end_date, nullptr);
  EXPECT_EQ(library.state(), 1);
  EXPECT_STREQ(library.end_date(), "");

  InstallModule();
  EXPECT_EQ(library.state(), 3);
  // 2025-12-31 16:00 UTC on a machine at UTC+8.
  EXPECT_STREQ(library.end_date(), "2026-01-01 00:00");
}

struct StateCase {
  const char* name;
  std::vector<std::vector<const char*>> tokens;
  int state;
  const char* end_date;
};

class TokenStates : public TokenStateDllTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(TokenStates, CountAndFirstCertificateOfTheOnlyToken) {
  std::vector<std::string> tokens;
  for (const auto& files : GetParam().tokens) {
    std::string list;
    for (const char* file : files) list += Certificate(file).string() + ";";
    tokens.push_back(list);
  }
  SetTokens(tokens);
  InstallModule();
  Library library;
  EXPECT_EQ(library.state(), GetParam().state);
  EXPECT_STREQ(library.end_date(), GetParam().end_date);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, TokenStates,
    ::testing::Values(StateCase{"NoToken", {}, 2, ""},
                      StateCase{"OneTokenWithoutCertificates", {{}}, 3, ""},
                      StateCase{"OneTokenTwoCertificates",
                                {{"end_20270630T0000Z.der", "end_20251231T1600Z.der"}},
                                3,
                                "2027-06-30 08:00"},
                      StateCase{"TwoTokensWithCertificates",
                                {{"end_20251231T1600Z.der"}, {"end_20270630T0000Z.der"}},
                                4,
                                ""},
                      StateCase{"NotACertificateIsPassedOver",
                                {{"not_a_certificate.der", "end_20251231T1600Z.der"}},
                                3,
                                "2026-01-01 00:00"}),
    [](const auto& test_case) { return test_case.param.name; });

TEST_F(TokenStateDllTest, ModuleWithoutTheVendorAttributeGivesTokensWithoutCertificates) {
  SetTokens({Files({"end_20251231T1600Z.der"})});
  const ScopedEnvironmentVariable no_vendor("VLM_TEST_P11_NO_VENDOR_ATTRIBUTE", "1");
  InstallModule();
  Library library;
  EXPECT_EQ(library.state(), 3);
  EXPECT_STREQ(library.end_date(), "");
}

TEST_F(TokenStateDllTest, FileThatIsNotADllAnswersOne) {
  SetTokens({Files({"end_20251231T1600Z.der"})});
  std::filesystem::copy_file(Certificate("end_20251231T1600Z.der"), folder_.path() / kModuleName);
  Library library;
  EXPECT_EQ(library.state(), 1);
  EXPECT_STREQ(library.end_date(), "");
}

// A module DLL without one of its two entry points. (One per test: a module
// the library has loaded stays loaded until its release has run, and Windows
// hands a loaded module out again by its name.)
class TokenStateIncompleteModule : public TokenStateDllTest,
                                   public ::testing::WithParamInterface<const char*> {};

TEST_P(TokenStateIncompleteModule, AnswersOneAndIsNeverInitialised) {
  SetTokens({Files({"end_20251231T1600Z.der"})});
  InstallModule(GetParam());
  Library library;
  EXPECT_EQ(library.state(), 1);
  EXPECT_STREQ(library.end_date(), "");
  EXPECT_EQ(Log().find("C_Initialize"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Modules, TokenStateIncompleteModule,
                         ::testing::Values(VLM_TEST_MODULE_WITHOUT_AUX,
                                           VLM_TEST_MODULE_WITHOUT_FUNCTION_LIST));

TEST_F(TokenStateDllTest, FailingInitialisationIsRetriedOnEveryCall) {
  SetTokens({Files({"end_20251231T1600Z.der"})});
  InstallModule();
  Library library;
  {
    const ScopedEnvironmentVariable fails("VLM_TEST_P11_INIT_FAILS", "1");
    EXPECT_EQ(library.state(), 1);
    EXPECT_STREQ(library.end_date(), "");
  }
  EXPECT_EQ(library.state(), 3);
  EXPECT_EQ(Log().find("C_Finalize"), std::string::npos) << Log();
}

TEST_F(TokenStateDllTest, HugeValueLengthEndsTheTokensCertificateList) {
  SetTokens({Files({"end_20251231T1600Z.der"})});
  const ScopedEnvironmentVariable huge("VLM_TEST_P11_HUGE_VALUE_LENGTH", "1");
  InstallModule();
  Library library;
  EXPECT_EQ(library.state(), 3);
  EXPECT_STREQ(library.end_date(), "");
}

TEST_F(TokenStateDllTest, HugeSlotCountCountsAsNoToken) {
  SetTokens({Files({"end_20251231T1600Z.der"})});
  const ScopedEnvironmentVariable huge("VLM_TEST_P11_HUGE_SLOT_COUNT", "1");
  InstallModule();
  Library library;
  EXPECT_EQ(library.state(), 2);
  EXPECT_STREQ(library.end_date(), "");
}

TEST_F(TokenStateDllTest, InitialisedOnceNeverLogsInAndIsFinalisedAtUnload) {
  SetTokens({Files({"end_20251231T1600Z.der"})});
  InstallModule();
  const std::string event_name = "VlmTestP11.Finalized." + std::to_string(GetCurrentProcessId());
  HANDLE finalized = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
  ASSERT_NE(finalized, nullptr);
  for (int round = 0; round < 2; ++round) {
    Library library;
    EXPECT_EQ(library.state(), 3);
    EXPECT_STREQ(library.end_date(), "2026-01-01 00:00");
    EXPECT_EQ(library.state(), 3);
    library.dll.Free();
    // The finalisation runs on a thread of its own once the loader is done.
    ASSERT_EQ(WaitForSingleObject(finalized, INFINITE), WAIT_OBJECT_0);
    ResetEvent(finalized);
  }
  CloseHandle(finalized);
  EXPECT_EQ(Log().find("C_Login"), std::string::npos);
  // One initialisation and one finalisation per load of the library.
  const std::string log = Log();
  std::size_t initialisations = 0;
  std::size_t finalisations = 0;
  for (std::size_t at = log.find("C_Initialize"); at != std::string::npos;
       at = log.find("C_Initialize", at + 1)) {
    ++initialisations;
  }
  for (std::size_t at = log.find("C_Finalize"); at != std::string::npos;
       at = log.find("C_Finalize", at + 1)) {
    ++finalisations;
  }
  EXPECT_EQ(initialisations, 2u) << log;
  EXPECT_EQ(finalisations, 2u) << log;
  EXPECT_LT(log.find("C_Finalize"), log.rfind("C_Initialize")) << log;
}

}  // namespace
}  // namespace Zerapet::Testing
