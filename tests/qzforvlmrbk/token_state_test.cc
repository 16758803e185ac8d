// The token state library as a program loads it, against SoftHSM 2 behind a
// stand-in of the key vendor's module (VLMRBKP11V211.so, copied into this
// program's folder, where the library looks first, only while a test wants
// it there).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/utf.h"
#include "gtest/gtest.h"
#include "platform/shared_library.h"
#include "qzforvlmrbk/exports.h"
#include "qzforvlmrbk/pkcs11.h"
#include "tests/qzforvlmrbk/softhsm_tokens.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::TokenState {
namespace {

using Platform::SharedLibrary;
using Testing::MakeCertificate;
using Testing::SoftHsmTokens;

constexpr char kEndsNewYearShanghai[] = "20251231160000Z";
constexpr char kShanghai[] = "CST-8";
constexpr char kVendorValue[] = "vendor attribute value";
const char* const kVariables[] = {"VLM_TEST_P11_VENDOR_VALUE", "VLM_TEST_P11_FAULT",
                                  "VLM_TEST_P11_CALL_LOG", "VLM_PKCS11_MODULE", "TZ"};

constexpr char kProgramFolder[] = QZ_TEST_PROGRAM_FOLDER;

std::filesystem::path InstalledModule() {
  return std::filesystem::path(kProgramFolder) / "VLMRBKP11V211.so";
}

// QZFORVLMRBK loaded as a program loads it, for as long as the object lives.
class TokenStateLibrary {
 public:
  TokenStateLibrary() : library_(SharedLibrary::Load(Utf8ToUtf16(QZ_LIBRARY_FILE))) {
    if (!library_) return;
    get_state_ = reinterpret_cast<GetUsbkeyStateFunction>(library_->Find(kGetUsbkeyStateExport));
    get_end_date_ = reinterpret_cast<GetCertEndDateFunction>(library_->Find(kGetCertEndDateExport));
  }
  bool loaded() const { return get_state_ != nullptr && get_end_date_ != nullptr; }
  int State() const { return get_state_(); }
  std::string EndDate() const { return get_end_date_(); }

 private:
  std::optional<SharedLibrary> library_;
  GetUsbkeyStateFunction get_state_ = nullptr;
  GetCertEndDateFunction get_end_date_ = nullptr;
};

struct Answers {
  int state = 0;
  std::string end_date;
  bool operator==(const Answers&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answers& answers) {
  return out << "{" << answers.state << ", \"" << answers.end_date << "\"}";
}

// Loads the library, asks both exports and unloads it again, as the
// assistant does for each command.
Answers AskOnce() {
  TokenStateLibrary library;
  EXPECT_TRUE(library.loaded());
  if (!library.loaded()) return {0, "not loaded"};
  const int state = library.State();
  return {state, library.EndDate()};
}

class TokenStateTest : public testing::Test {
 protected:
  void SetUp() override {
    // Tests running at once in other processes share the program folder.
    lock_ = open((std::filesystem::path(kProgramFolder) / "vendor-module.lock").c_str(),
                 O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(flock(lock_, LOCK_EX), 0);
    RemoveModule();
    for (const char* name : kVariables) unsetenv(name);
    setenv("TZ", kShanghai, 1);
  }
  void TearDown() override {
    RemoveModule();
    for (const char* name : kVariables) unsetenv(name);
    if (lock_ >= 0) close(lock_);
  }

  static void InstallModule() {
    std::filesystem::copy_file(QZ_VENDOR_MODULE_FILE, InstalledModule(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  static void RemoveModule() {
    std::error_code ignored;
    std::filesystem::remove(InstalledModule(), ignored);
  }
  // One token holding a certificate that ends 2025-12-31 16:00 UTC, behind a
  // module that knows the vendor attribute.
  void OneTokenWithCertificate() {
    ASSERT_TRUE(tokens_.AddToken("key")) << tokens_.error();
    ASSERT_TRUE(tokens_.AddCertificate("key", MakeCertificate(kEndsNewYearShanghai)))
        << tokens_.error();
    setenv("VLM_TEST_P11_VENDOR_VALUE", kVendorValue, 1);
    InstallModule();
  }

  SoftHsmTokens tokens_;
  int lock_ = -1;
};

TEST_F(TokenStateTest, WithoutTheModuleTheStateIsOneAndTheDateEmpty) {
  EXPECT_EQ(AskOnce(), (Answers{kModuleUnusable, ""}));
}

TEST_F(TokenStateTest, ModuleInstalledAfterTheFirstCallIsFoundWithoutReloading) {
  ASSERT_TRUE(tokens_.AddToken("key")) << tokens_.error();
  ASSERT_TRUE(tokens_.AddCertificate("key", MakeCertificate(kEndsNewYearShanghai)));
  setenv("VLM_TEST_P11_VENDOR_VALUE", kVendorValue, 1);
  TokenStateLibrary library;
  ASSERT_TRUE(library.loaded());
  EXPECT_EQ(library.State(), kModuleUnusable);
  EXPECT_EQ(library.EndDate(), "");
  InstallModule();
  EXPECT_EQ(library.State(), kOneToken);
  EXPECT_EQ(library.EndDate(), "2026-01-01 00:00");
}

// What the tokens hold decides both answers; the date only for exactly one token.
TEST_F(TokenStateTest, TokensAndCertificates) {
  struct Case {
    const char* name;
    std::vector<int> certificates_per_token;
    Answers expected;
  };
  const Case cases[] = {
      {"no token", {}, {kNoToken, ""}},
      {"one token without certificates", {0}, {kOneToken, ""}},
      {"one token with a certificate", {1}, {kOneToken, "2026-01-01 00:00"}},
      {"two tokens with certificates", {1, 1}, {kSeveralTokens, ""}},
      {"three tokens", {0, 1, 0}, {kSeveralTokens, ""}},
  };
  setenv("VLM_TEST_P11_VENDOR_VALUE", kVendorValue, 1);
  InstallModule();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoftHsmTokens tokens;
    for (std::size_t i = 0; i < c.certificates_per_token.size(); ++i) {
      const std::string label = "key" + std::to_string(i);
      ASSERT_TRUE(tokens.AddToken(label)) << tokens.error();
      for (int n = 0; n < c.certificates_per_token[i]; ++n) {
        ASSERT_TRUE(tokens.AddCertificate(label, MakeCertificate(kEndsNewYearShanghai)))
            << tokens.error();
      }
    }
    EXPECT_EQ(AskOnce(), c.expected);
  }
}

TEST_F(TokenStateTest, ModuleWithoutTheVendorAttributeShowsNoCertificates) {
  OneTokenWithCertificate();
  unsetenv("VLM_TEST_P11_VENDOR_VALUE");
  EXPECT_EQ(AskOnce(), (Answers{kOneToken, ""}));
}

TEST_F(TokenStateTest, EndDateIsInTheTimeZoneInForceAtTheCall) {
  OneTokenWithCertificate();
  struct Case {
    const char* zone;
    const char* expected;
  };
  const Case cases[] = {
      {"CST-8", "2026-01-01 00:00"},
      {"UTC0", "2025-12-31 16:00"},
      {"EST5", "2025-12-31 11:00"},
      {"<+0545>-5:45", "2025-12-31 21:45"},
  };
  TokenStateLibrary library;
  ASSERT_TRUE(library.loaded());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    setenv("TZ", c.zone, 1);
    EXPECT_EQ(library.EndDate(), c.expected);
  }
}

// A module that errs, answers too much or too little is reported with the
// codes of a module that does not work or of fewer tokens and certificates,
// and nothing is read beyond what the library asked for.
TEST_F(TokenStateTest, HostileModules) {
  struct Case {
    const char* fault = nullptr;
    Answers expected;
  };
  const Answers unusable{kModuleUnusable, ""};
  const Answers no_token{kNoToken, ""};
  const Answers no_certificate{kOneToken, ""};
  const Answers certificate{kOneToken, "2026-01-01 00:00"};
  const Case cases[] = {
      {"function_list_fails", unusable},
      {"function_list_null", unusable},
      {"aux_fails", unusable},
      {"aux_null", unusable},
      {"initialize_fails", unusable},
      {"no_initialize", unusable},
      {"slot_list_fails", no_token},
      {"no_slot_list", no_token},
      {"slot_count_huge", no_token},
      {"slot_list_overstates", no_token},
      {"token_info_fails", no_token},
      {"slot_info_fails", no_token},
      {"texts_unterminated", certificate},
      {"open_session_fails", no_certificate},
      {"null_session", no_certificate},
      {"find_init_fails", no_certificate},
      {"no_find_objects", no_certificate},
      {"value_length_unavailable", no_certificate},
      {"value_length_huge", no_certificate},
      {"value_grows", no_certificate},
      {"value_garbage", no_certificate},
      {"find_endless", certificate},
  };
  OneTokenWithCertificate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    setenv("VLM_TEST_P11_FAULT", c.fault, 1);
    EXPECT_EQ(AskOnce(), c.expected);
  }
}

TEST_F(TokenStateTest, FailedLoadingIsTriedAgainOnTheNextCall) {
  OneTokenWithCertificate();
  setenv("VLM_TEST_P11_FAULT", "initialize_fails", 1);
  TokenStateLibrary library;
  ASSERT_TRUE(library.loaded());
  EXPECT_EQ(library.State(), kModuleUnusable);
  EXPECT_EQ(library.EndDate(), "");
  unsetenv("VLM_TEST_P11_FAULT");
  EXPECT_EQ(library.State(), kOneToken);
  EXPECT_EQ(library.EndDate(), "2026-01-01 00:00");
}

TEST_F(TokenStateTest, ModuleIsInitialisedOnceAndFinalisedWhenTheLibraryIsUnloaded) {
  OneTokenWithCertificate();
  const auto log = tokens_.folder() / "calls.log";
  setenv("VLM_TEST_P11_CALL_LOG", log.c_str(), 1);
  {
    TokenStateLibrary library;
    ASSERT_TRUE(library.loaded());
    EXPECT_EQ(library.State(), kOneToken);
    EXPECT_EQ(library.EndDate(), "2026-01-01 00:00");
    EXPECT_EQ(library.State(), kOneToken);
    EXPECT_EQ(Testing::ReadFile(log), "C_Initialize\n");
  }
  EXPECT_EQ(Testing::ReadFile(log), "C_Initialize\nC_Finalize\n");
}

// A program that never frees the library: the module is finalised at exit,
// before SoftHSM's own statics go (the test process must end cleanly).
TEST_F(TokenStateTest, LibraryLeftLoadedUntilTheProcessEnds) {
  OneTokenWithCertificate();
  auto library = SharedLibrary::Load(Utf8ToUtf16(QZ_LIBRARY_FILE));
  ASSERT_TRUE(library);
  const auto get_state =
      reinterpret_cast<GetUsbkeyStateFunction>(library->Find(kGetUsbkeyStateExport));
  ASSERT_NE(get_state, nullptr);
  EXPECT_EQ(get_state(), kOneToken);
  library->KeepLoaded();
}

// Finalising a module that another part of the process had initialised would
// pull it from under that part.
TEST_F(TokenStateTest, ModuleInitialisedElsewhereInTheProcessStaysInitialised) {
  OneTokenWithCertificate();
  auto module = SharedLibrary::Load(Utf8ToUtf16(InstalledModule().string()));
  ASSERT_TRUE(module);
  const auto get_function_list =
      reinterpret_cast<CK_C_GetFunctionList>(module->Find("C_GetFunctionList"));
  ASSERT_NE(get_function_list, nullptr);
  CK_FUNCTION_LIST* functions = nullptr;
  ASSERT_EQ(get_function_list(&functions), CKR_OK);
  ASSERT_EQ(functions->C_Initialize(nullptr), CKR_OK);

  EXPECT_EQ(AskOnce(), (Answers{kOneToken, "2026-01-01 00:00"}));

  CK_ULONG count = 0;
  EXPECT_EQ(functions->C_GetSlotList(CK_TRUE, nullptr, &count), CKR_OK);
  EXPECT_EQ(count, 1U);
  EXPECT_EQ(functions->C_Finalize(nullptr), CKR_OK);
}

// A module named in VLM_PKCS11_MODULE needs no auxiliary function list and
// is asked for the certificate's value alone.
TEST_F(TokenStateTest, ModuleNamedByTheEnvironment) {
  ASSERT_TRUE(tokens_.AddToken("key")) << tokens_.error();
  ASSERT_TRUE(tokens_.AddCertificate("key", MakeCertificate(kEndsNewYearShanghai)));
  setenv("VLM_TEST_P11_FAULT", "aux_fails", 1);
  setenv("VLM_PKCS11_MODULE", QZ_VENDOR_MODULE_FILE, 1);
  EXPECT_EQ(AskOnce(), (Answers{kOneToken, "2026-01-01 00:00"}));
  setenv("VLM_PKCS11_MODULE", (tokens_.folder() / "missing.so").c_str(), 1);
  EXPECT_EQ(AskOnce(), (Answers{kModuleUnusable, ""}));
}

TEST(TokenStateLibraryFile, ExportsTheTwoFunctionsAndNothingElse) {
  const auto result = Testing::RunProcess(
      "/usr/bin/nm", {"-D", "--defined-only", "--format=posix", QZ_LIBRARY_FILE});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  std::set<std::string> names;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    names.insert(line.substr(0, line.find(' ')));
  }
  EXPECT_EQ(names, (std::set<std::string>{"GetCertEndDate", "GetUsbkeyState"}));
}

}  // namespace
}  // namespace Zerapet::TokenState
