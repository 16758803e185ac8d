// The named checks over a fresh environment root and a parsed configuration
// document: the registry value operations, the home-page lock, the network
// state rules of "dns" and "url", the CFCA roots, the zone levels, the
// antivirus texts and the page items' statuses.
#include "engine/named_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf.h"
#include "engine/certificate_operations.h"
#include "engine/check_fix.h"
#include "engine/config_document.h"
#include "platform/message_presenter.h"
#include "platform/trace.h"
#include "probes/internet_settings.h"
#include "probes/network_probes.h"
#include "tests/engine/check_fix_test_support.h"
#include "tests/support/http_test_server.h"
#include "tests/support/run_process.h"

namespace Zerapet::Assistant {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Platform::RegistryRoot;
using Platform::RegType;

// Holds the HomePage value the home_page check looks at, under HKEY_CURRENT_USER. In the tests
// below a stored 1 means locked, and the fix turns it into 0.
constexpr std::u16string_view kPolicyKey =
    u"Software\\Policies\\Microsoft\\Internet Explorer\\Control Panel";
// The registry value functions under test take the type as a plain number, not as a RegType, so
// REG_DWORD is spelled out here.
constexpr std::uint32_t kRegDword = 4;

// The CLSID must stay the same as the one in ControlItem, otherwise the item check would look for
// a control that RegisterOutdatedControl never registered.
constexpr std::u16string_view kServerKey =
    u"CLSID\\{0D5C7E21-3A6B-4F0C-9E1D-7A2B3C4D5E6F}\\InprocServer32";
constexpr std::u16string_view kServerPath = u"C:\\Program Files\\Zerapet\\Control.dll";
// The MD5 digest of the three bytes "abc". RegisterOutdatedControl writes "abd" instead, so the
// digest can't match.
constexpr char kAbcMd5[] = "900150983cd24fb0d6963f7d28e17f72";

// Answers every question with one button.
class AnsweringPresenter final : public Platform::IMessagePresenter {
 public:
  explicit AnsweringPresenter(int answer) : answer_(answer) {}
  int Show(const Platform::TaskDialogRequest& /*request*/) override { return answer_; }

 private:
  int answer_;
};

// The configuration document and ConnectionState outlive a single test, so both are reset before
// and after each one. Without that, a state of 2 left by one test would change what "dns" and
// "url" answer in the next.
class NamedCheckTest : public Testing::CheckFixFixture {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the resets here happen while its
    // environment exists.
    Testing::CheckFixFixture::SetUp();
    ClearConfigDocument();
    ConnectionState = 0;
  }
  void TearDown() override {
    // Drops the presenter a CFCA test installed, so that its fixed answer doesn't carry over into
    // later tests.
    Platform::SetMessagePresenter(nullptr);
    ClearConfigDocument();
    ConnectionState = 0;
    Testing::CheckFixFixture::TearDown();
  }

  // Wraps the body in the root element, so a test writes just its config or item elements. A
  // failed ASSERT leaves this helper only; the calling test goes on with whatever document is then
  // loaded.
  void Load(std::string_view body) {
    ASSERT_TRUE(ParseConfigDocument("<checkitems>" + std::string(body) + "</checkitems>"));
  }
  Variant Run(std::u16string_view name, CheckMode mode) {
    return RunNamedCheck(Variant::BStr(std::u16string(name)), mode, host_);
  }
  // A named check's VT_BOOL answer; fails the test for any other kind.
  bool RunBool(std::u16string_view name, CheckMode mode) {
    // This has to be EXPECT, because ASSERT can't be used in a function that returns a value. On a
    // wrong kind the test is marked failed and boolean() is still called.
    const Variant answer = Run(name, mode);
    EXPECT_EQ(answer.type(), VariantType::kBool);
    return answer.boolean();
  }
  // Stores the bytes exactly as given under any type, despite the name. That lets a test create a
  // REG_DWORD with two bytes or a REG_BINARY with six.
  void SetDword(RegistryRoot root, std::u16string_view key, std::u16string_view name, RegType type,
                Bytes data) {
    ASSERT_EQ(CreateKey(root, key).SetValue(name, type, data), Win32Error::kSuccess);
  }

  // Starts without callbacks. A test that watches restarts, messages, page calls or installs
  // assigns them before it runs a check.
  NamedCheckHost host_;
};

// ---- registry value operations -----------------------------------------------

TEST_F(NamedCheckTest, RegistryValueEqualsNeedsTheExactRootTypeAndNumber) {
  SetDword(RegistryRoot::kCurrentUser, u"Software\\Test", u"One", RegType::kDword,
           Testing::DwordBytes(1));
  // The text "1" in UTF-16 with its terminator is exactly four bytes, which read as a number give
  // 0x31. The "other_type" row asks for 0x31, so the type alone can make it fail.
  SetDword(RegistryRoot::kCurrentUser, u"Software\\Test", u"Text", RegType::kSz, {'1', 0, 0, 0});
  // Two bytes are too few for a number, so the value doesn't equal 1 although its first byte is 1.
  SetDword(RegistryRoot::kCurrentUser, u"Software\\Test", u"Short", RegType::kDword, {1, 0});
  // Six bytes, of which the first four are 1 in little-endian order. The trailing 9s must be
  // ignored, so this value equals 1 when asked for as type 3, REG_BINARY.
  SetDword(RegistryRoot::kLocalMachine, u"Software\\Test", u"Long", RegType::kBinary,
           {1, 0, 0, 0, 9, 9});
  const struct {
    const char* label;
    std::u16string_view root;
    std::u16string_view name;
    std::uint32_t type;
    std::uint32_t expected;
    bool answer;
  } cases[] = {
      {"equal", u"HKEY_CURRENT_USER", u"One", kRegDword, 1, true},
      {"other_number", u"HKEY_CURRENT_USER", u"One", kRegDword, 0, false},
      {"lower_case_root", u"hkey_current_user", u"One", kRegDword, 1, false},
      {"short_root", u"HKCU", u"One", kRegDword, 1, false},
      {"root_not_emulated", u"HKEY_DYN_DATA", u"One", kRegDword, 1, false},
      {"other_type", u"HKEY_CURRENT_USER", u"Text", kRegDword, 0x31, false},
      {"fewer_than_four_bytes", u"HKEY_CURRENT_USER", u"Short", kRegDword, 1, false},
      {"first_four_bytes", u"HKEY_LOCAL_MACHINE", u"Long", 3, 1, true},
      {"missing", u"HKEY_CURRENT_USER", u"None", kRegDword, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(RegistryValueEquals(c.root, u"Software\\Test", c.name, c.type, c.expected), c.answer);
  }
}

TEST_F(NamedCheckTest, WriteRegistryValueIfPresentOnlyOverwritesAValueOfItsType) {
  SetDword(RegistryRoot::kCurrentUser, u"Software\\Test", u"One", RegType::kDword,
           Testing::DwordBytes(1));
  SetDword(RegistryRoot::kCurrentUser, u"Software\\Test", u"Text", RegType::kSz, {'1', 0, 0, 0});
  EXPECT_TRUE(
      WriteRegistryValueIfPresent(u"HKEY_CURRENT_USER", u"Software\\Test", u"One", kRegDword, 7));
  // Checks the stored bytes as well as the return value, since a true answer alone wouldn't prove
  // that the write happened.
  EXPECT_EQ(ReadValue(RegistryRoot::kCurrentUser, u"Software\\Test", u"One").data,
            Testing::DwordBytes(7));

  EXPECT_FALSE(
      WriteRegistryValueIfPresent(u"HKEY_CURRENT_USER", u"Software\\Test", u"Text", kRegDword, 7));
  // Still REG_SZ: a refused write must not replace the value or change its type.
  EXPECT_EQ(ReadValue(RegistryRoot::kCurrentUser, u"Software\\Test", u"Text").type, RegType::kSz);
  EXPECT_FALSE(
      WriteRegistryValueIfPresent(u"HKEY_CURRENT_USER", u"Software\\Test", u"None", kRegDword, 7));
  // kNone shows that the value was not created. This rule is what keeps a fix from adding a policy
  // value that was never there.
  EXPECT_EQ(ReadValue(RegistryRoot::kCurrentUser, u"Software\\Test", u"None").type, RegType::kNone);
  // The short root name is refused here too. The value must still be the 7 written above, not 9.
  EXPECT_FALSE(WriteRegistryValueIfPresent(u"HKCU", u"Software\\Test", u"One", kRegDword, 9));
  EXPECT_EQ(ReadValue(RegistryRoot::kCurrentUser, u"Software\\Test", u"One").data,
            Testing::DwordBytes(7));
}

// ---- home page ----------------------------------------------------------------

TEST_F(NamedCheckTest, HomePageWithoutThePolicyValuePassesAndHasNothingToFix) {
  // An absent policy value counts as unlocked, so the check passes. The fix answers false because
  // there is nothing to overwrite, and it must not create the value either.
  EXPECT_TRUE(RunBool(u"home_page", CheckMode::kCheck));
  EXPECT_FALSE(RunBool(u"home_page", CheckMode::kFix));
  EXPECT_EQ(ReadValue(RegistryRoot::kCurrentUser, kPolicyKey, u"HomePage").type, RegType::kNone);
}

TEST_F(NamedCheckTest, LockedHomePageFailsAndTheFixUnlocksIt) {
  SetDword(RegistryRoot::kCurrentUser, kPolicyKey, u"HomePage", RegType::kDword,
           Testing::DwordBytes(1));
  EXPECT_FALSE(RunBool(u"home_page", CheckMode::kCheck));
  EXPECT_TRUE(RunBool(u"home_page", CheckMode::kFix));
  EXPECT_EQ(ReadValue(RegistryRoot::kCurrentUser, kPolicyKey, u"HomePage").data,
            Testing::DwordBytes(0));
  // Checks again after the fix, to prove that the 0 it wrote is a value the check accepts and not
  // just a changed one.
  EXPECT_TRUE(RunBool(u"home_page", CheckMode::kCheck));
}

// ---- lists and the network state ------------------------------------------------

TEST_F(NamedCheckTest, DnsAndUrlPassOnlyAfterThePublicSiteAnswered) {
  // Empty lists pass by themselves; only the network state decides.
  Load(R"(<config type="dns"/><config type="url"/><config type="trust2"/>)");
  // Only state 2 lets the two checks pass; 0 and 1 both fail. The "dns" fix answers false in all
  // three states, even where the check passes.
  for (std::int32_t state : {0, 1, 2}) {
    SCOPED_TRACE(state);
    ConnectionState = state;
    EXPECT_EQ(RunBool(u"dns", CheckMode::kCheck), state == 2);
    EXPECT_EQ(RunBool(u"url", CheckMode::kCheck), state == 2);
    EXPECT_FALSE(RunBool(u"dns", CheckMode::kFix));
  }
}

TEST_F(NamedCheckTest, OtherListsRecordTheirRawResults) {
  // Marker doesn't exist yet, so the three runs below depend on their order: the check fails, the
  // fix writes the value, and the second check finds it.
  Load(R"(<config type="registry">
    <entry type="reg_dword" name="Marker" value="1">HKEY_CURRENT_USER\Software\Test</entry>
  </config>)");
  // Has to exist before the first run to catch its line. The whole text is compared, so one more
  // trace line from these runs would fail the test. FFFFFFFE is -2 and answers false, while 1 and
  // 2 both answer true.
  const Platform::TraceCapture trace;
  EXPECT_FALSE(RunBool(u"registry", CheckMode::kCheck));
  EXPECT_TRUE(RunBool(u"registry", CheckMode::kFix));
  EXPECT_TRUE(RunBool(u"registry", CheckMode::kCheck));
  EXPECT_EQ(trace.text(),
            "Checking  registry result FFFFFFFE"
            "Fixing  registry result 00000001"
            "Checking  registry result 00000002");
}

TEST_F(NamedCheckTest, UnknownNamesAndListsWithoutAnObjectAnswerFalse) {
  Load(R"(<config type="nothing_checks_this"/>)");
  // This list is in the document but has no check object, whereas the next name isn't in the
  // document at all. Both give a plain false.
  EXPECT_FALSE(RunBool(u"nothing_checks_this", CheckMode::kCheck));
  EXPECT_FALSE(RunBool(u"no_such_check", CheckMode::kCheck));
  // No "cfca" list: there is no built-in check of that name.
  EXPECT_FALSE(RunBool(u"cfca", CheckMode::kCheck));
  EXPECT_FALSE(RunBool(u"cfca", CheckMode::kFix));
  // The cache buttons do nothing in check mode.
  EXPECT_FALSE(RunBool(u"sslcache", CheckMode::kCheck));
  EXPECT_FALSE(RunBool(u"iecache", CheckMode::kCheck));
  // A number of type R8 is neither a name nor an item index. The answer is then empty instead of
  // false, so RunBool can't be used here.
  EXPECT_EQ(RunNamedCheck(Variant::R8(1.0), CheckMode::kCheck, host_).type(), VariantType::kEmpty);
}

// ---- connection -------------------------------------------------------------------

TEST_F(NamedCheckTest, ConnectionRestartsOnlyWhenTheInternetAppearsDuringARun) {
  // The check depends on the machine's real network state, which the loopback server can't
  // replace, so the test is skipped without a default route.
  if (!System::IsInternetConnected()) GTEST_SKIP() << "no default route on this machine";
  Zerapet::Testing::HttpTestServer server;
  ASSERT_TRUE(server.running());
  // The public site is the loopback server, so nothing leaves the machine.
  ASSERT_EQ(CreateKey(RegistryRoot::kCurrentUser, u"Software\\Zerapet\\VlmAssistant\\Settings")
                .SetString(System::kPublicSiteUrlValue, server.Url("/status/404")),
            Win32Error::kSuccess);
  // Counters stand in for the real restart and message box, so the test process keeps running and
  // can count both.
  int restarts = 0;
  int boxes = 0;
  std::vector<std::u16string> page_calls;
  host_.restart_application = [&] { ++restarts; };
  host_.show_message = [&](NamedCheckMessage message) {
    EXPECT_EQ(message, NamedCheckMessage::kNetworkConnected);
    ++boxes;
  };
  host_.call_page_function = [&](std::u16string_view name) { page_calls.emplace_back(name); };

  // The run's first check: a PC that has the network from the start keeps
  // running.
  EXPECT_FALSE(ConnectionCheckedBefore());
  // Goes from state 0 to 2 without a restart, because no earlier check had found the network
  // missing. The server's 404 reply is enough for state 2: the site has to answer, not to succeed.
  EXPECT_TRUE(RunBool(u"connection", CheckMode::kCheck));
  EXPECT_EQ(ConnectionState.load(), 2);
  EXPECT_EQ(restarts, 0);
  // The page is told exactly once to show the update.
  EXPECT_EQ(page_calls, std::vector<std::u16string>{u"show_update"});

  // Found again: nothing more.
  EXPECT_TRUE(RunBool(u"connection", CheckMode::kCheck));
  EXPECT_EQ(restarts, 0);

  // The Internet appears after a check of this run found none: one restart.
  ConnectionState = 0;
  // The state is back at 0 but a check has already run, so this time reaching 2 counts as the
  // network appearing. That brings one message box and one restart, here in fix mode.
  EXPECT_TRUE(RunBool(u"connection", CheckMode::kFix));
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(ConnectionState.load(), 2);
}

// ---- CFCA -------------------------------------------------------------------------

TEST_F(NamedCheckTest, CfcaNeedsTheNewerRootInBothStores) {
  Load(R"(<config type="cfca"/>)");
  // With answer 6 the root import goes through; the next test uses 7 to decline it.
  Platform::SetMessagePresenter(std::make_shared<AnsweringPresenter>(6));
  EXPECT_FALSE(RunBool(u"cfca", CheckMode::kCheck));
  // The five older certificates and the newer root in ROOT only.
  ASSERT_EQ(RunListFix(*FindCheckList("cfca")), check_result::Passed);
  ASSERT_EQ(ImportResourceCertificate("CFCA_GT_CA", u"ROOT"), 0);
  // ROOT alone is not enough: the check still fails, and the lookup below confirms that the CA
  // store is the one lacking the certificate. The lookup returns 0 when it finds a certificate and
  // kFail when it doesn't.
  EXPECT_FALSE(RunBool(u"cfca", CheckMode::kCheck));
  EXPECT_EQ(FindCertificateByCommonName(u"CFCA GT CA", u"CA"), hresult::kFail);

  // The fix has to add the missing copy to the CA store although ROOT already has the certificate.
  EXPECT_TRUE(RunBool(u"cfca", CheckMode::kFix));
  EXPECT_EQ(FindCertificateByCommonName(u"CFCA GT CA", u"CA"), 0);
  EXPECT_TRUE(RunBool(u"cfca", CheckMode::kCheck));
}

TEST_F(NamedCheckTest, CfcaFixFailsWhenTheUserDeclinesTheRoot) {
  Load(R"(<config type="cfca"/>)");
  Platform::SetMessagePresenter(std::make_shared<AnsweringPresenter>(7));
  EXPECT_FALSE(RunBool(u"cfca", CheckMode::kFix));
  // Declining must leave no certificate behind in ROOT, besides making the fix answer false.
  EXPECT_EQ(FindCertificateByCommonName(u"CFCA GT CA", u"ROOT"), hresult::kFail);
}

// ---- zone levels ---------------------------------------------------------------------

TEST_F(NamedCheckTest, LevelChecksWithoutChangingAndFixesToTheRecommendedLevel) {
  // A registry list whose fix would write a value: it runs only after a
  // zone was changed.
  Load(R"(<config type="registry">
    <entry type="reg_dword" name="Marker" value="1">HKEY_CURRENT_USER\Software\Test</entry>
  </config>)");
  // No zone needs changing yet, so the fix succeeds at once. Marker staying absent shows that the
  // registry list's fix was not run.
  EXPECT_TRUE(RunBool(u"level", CheckMode::kFix));
  EXPECT_EQ(ReadValue(RegistryRoot::kCurrentUser, u"Software\\Test", u"Marker").type,
            RegType::kNone);

  std::int32_t current = -1;
  std::int32_t recommended = -1;
  ASSERT_EQ(System::GetZoneLevel(3, &current, &recommended), 0);
  // Picks a level sure to differ from the recommended one: 4 if that is 5, otherwise 5. A fixed
  // level could match the recommended one and leave nothing to fix.
  const std::int32_t other = recommended == 5 ? 4 : 5;
  ASSERT_EQ(System::SetZoneLevel(3, other), 0);

  // The check must report the wrong level and leave it in place, so the level is read back before
  // the fix runs.
  EXPECT_FALSE(RunBool(u"level", CheckMode::kCheck));
  ASSERT_EQ(System::GetZoneLevel(3, &current, nullptr), 0);
  EXPECT_EQ(current, other);

  EXPECT_TRUE(RunBool(u"level", CheckMode::kFix));
  ASSERT_EQ(System::GetZoneLevel(3, &current, nullptr), 0);
  EXPECT_EQ(current, recommended);
  EXPECT_TRUE(RunBool(u"level", CheckMode::kCheck));
}

// ---- antivirus ---------------------------------------------------------------------------

TEST(AntiSoftwareText, ThePageTextOfTheProducts) {
  using Products = std::vector<AntiVirusState>;
  // The two flags of a product are "enabled" and "up to date", in that order. The first product
  // with both set gives its name as the text. If there is none, the last product decides: in
  // "last_decides", A is out of date but B is off, so the text says "not enabled". An unreadable
  // list and an empty one both read as "no antivirus software found".
  const struct {
    const char* label;
    std::optional<Products> products;
    std::u16string text;
  } cases[] = {
      {"unreadable", std::nullopt, u"未发现杀毒软件"},
      {"none", Products{}, u"未发现杀毒软件"},
      {"first_on_and_up_to_date", Products{{u"A", true, true}, {u"B", false, false}}, u"A"},
      {"only_one_out_of_date", Products{{u"A", true, false}}, u"已过期"},
      {"up_to_date_after_others", Products{{u"A", false, false}, {u"B", true, true}}, u"B"},
      {"last_decides", Products{{u"A", true, false}, {u"B", false, true}}, u"未启用"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(AntiSoftwareText(c.products), c.text);
  }
}

TEST_F(NamedCheckTest, AntiSoftwareAnswersTheSecurityCentersText) {
  // Adds a product by running vlmctl on this test's own root, so the check sees what another
  // process stored. The ASSERT leaves just the lambda, not the test.
  const auto add = [this](std::vector<std::string> args) {
    args.insert(args.begin(),
                {"--root", (dir() / "root").string(), "security-center", "add", "antivirus"});
    const auto result = Zerapet::Testing::RunVlmctl(args);
    ASSERT_EQ(result.exit_code, 0) << result.err;
  };
  // This check answers with text, so it is run through Run; RunBool would fail on the type.
  const Variant without = Run(u"antisoftware", CheckMode::kCheck);
  ASSERT_EQ(without.type(), VariantType::kBStr);
  EXPECT_EQ(without.bstr(), u"未发现杀毒软件");
  EXPECT_FALSE(RunBool(u"antivirus", CheckMode::kCheck));

  add({"Old Guard", "--outdated"});
  EXPECT_EQ(Run(u"antisoftware", CheckMode::kCheck).bstr(), u"已过期");
  // "antivirus" passes with an outdated product, although "antisoftware" reports it as expired.
  EXPECT_TRUE(RunBool(u"antivirus", CheckMode::kCheck));
  // The new product is on and up to date, so its name replaces the "expired" text even though Old
  // Guard is still registered. Fix mode gives the text as well.
  add({"Guard"});
  EXPECT_EQ(Run(u"antisoftware", CheckMode::kFix).bstr(), u"Guard");
}

// ---- items --------------------------------------------------------------------------------

TEST(ItemStatus, FourStatusesOfTheCheckResults) {
  // Three results have a status of their own: 2 gives 0, -3 gives 1 and 1 gives 2. The other
  // results listed, 0 among them, give 3.
  const std::pair<CheckResult, std::int32_t> cases[] = {{2, 0},  {-3, 1}, {1, 2}, {-2, 3},
                                                        {-1, 3}, {-5, 3}, {0, 3}, {-4, 3}};
  for (const auto& [result, status] : cases) {
    SCOPED_TRACE(result);
    EXPECT_EQ(ItemStatus(result), status);
  }
}

// Plays the part of the page: positions_ maps a page index to an item's place in the document, and
// installs are counted instead of carried out.
class NamedItemTest : public NamedCheckTest {
 protected:
  void SetUp() override {
    NamedCheckTest::SetUp();
    // An empty optional means that the page has not published this index, which is different from
    // a published position 0.
    host_.find_item_position = [this](std::int32_t index) -> std::optional<std::size_t> {
      const auto found = positions_.find(index);
      if (found == positions_.end()) return std::nullopt;
      return found->second;
    };
    host_.record_item_position = [this](std::int32_t index, std::size_t position) {
      positions_[index] = position;
    };
    host_.set_current_install_index = [this](std::int32_t index) { current_ = index; };
    // Reports failure each time, so a status after a fix can't come from a successful install.
    host_.install_item = [this](CheckItem& /*item*/) {
      ++installs_;
      return check_result::Failed;
    };
  }
  std::int32_t Status(std::int32_t index, CheckMode mode) {
    const Variant answer = RunNamedCheck(Variant::I4(index), mode, host_);
    EXPECT_EQ(answer.type(), VariantType::kI4);
    return answer.i4();
  }
  // A registered control whose server file differs from the digest: the
  // item check answers 1 (an update is available).
  void RegisterOutdatedControl() {
    // One byte off the "abc" that the digest in ControlItem was made from. The path goes into the
    // key's default value, where COM keeps a server's file name.
    WriteWindowsFile(kServerPath, "abd");
    ASSERT_EQ(CreateKey(RegistryRoot::kClassesRoot, kServerKey).SetString(u"", kServerPath),
              Win32Error::kSuccess);
  }

  std::map<std::int32_t, std::size_t> positions_;
  std::int32_t current_ = -1;
  int installs_ = 0;
};

// Builds an item that detects the control by CLSID and digest. Only the class differs between
// callers, and it decides whether an install needs a network.
std::string ControlItem(std::string_view cls) {
  return std::string(R"(<item cls=")") + std::string(cls) + R"("><detect dtype="clsid" md5=")" +
         kAbcMd5 + R"(">{0D5C7E21-3A6B-4F0C-9E1D-7A2B3C4D5E6F}</detect></item>)";
}

TEST_F(NamedItemTest, ADetectEntryWithoutACheckTypeIsNotInstalled) {
  Load(R"(<item><detect dtype="no_such_type">x</detect></item>)");
  positions_[4] = 0;
  EXPECT_EQ(Status(4, CheckMode::kCheck), 3);
  // Fix mode doesn't attempt an install when the detect type is unknown, yet the index is still
  // recorded as the current one.
  EXPECT_EQ(Status(4, CheckMode::kFix), 3);
  EXPECT_EQ(installs_, 0);
  EXPECT_EQ(current_, 4);
}

TEST_F(NamedItemTest, AKeyDriverIsNotInstalledWithoutANetwork) {
  Load(ControlItem("key"));
  RegisterOutdatedControl();
  positions_[0] = 0;
  ConnectionState = 0;
  // The status is still 2, update available, although the install was held back. The network state
  // affects the install, not the detection.
  EXPECT_EQ(Status(0, CheckMode::kFix), 2);
  EXPECT_EQ(installs_, 0);
  // State 1 is enough for the install; unlike "dns" and "url", it doesn't need state 2.
  ConnectionState = 1;
  EXPECT_EQ(Status(0, CheckMode::kFix), 2);
  EXPECT_EQ(installs_, 1);
}

TEST_F(NamedItemTest, OtherItemsAreInstalledWithoutANetworkToo) {
  Load(ControlItem("ctl"));
  // No control is registered here, so the item counts as not installed, status 3. ConnectionState
  // is still the 0 set by SetUp, which shows that the "ctl" class ignores it.
  positions_[0] = 0;
  EXPECT_EQ(Status(0, CheckMode::kCheck), 3);
  EXPECT_EQ(installs_, 0);
  EXPECT_EQ(Status(0, CheckMode::kFix), 3);
  EXPECT_EQ(installs_, 1);
  EXPECT_EQ(current_, 0);
}

TEST_F(NamedItemTest, AnUnpublishedIndexIsTheFirstItemAndARowWithoutItemIsEmpty) {
  Load(R"(<item><detect dtype="no_such_type">x</detect></item>)");
  EXPECT_EQ(Status(9, CheckMode::kCheck), 3);
  // Must come before the lookup below: operator[] on a map inserts a missing key with 0, so that
  // comparison would pass even if nothing had been recorded.
  ASSERT_TRUE(positions_.contains(9));
  EXPECT_EQ(positions_[9], 0u);
  // Position 5 is published, but the document has a single item. The answer is empty instead of a
  // status, and there is no falling back to the first item as for index 9.
  positions_[1] = 5;
  EXPECT_EQ(RunNamedCheck(Variant::I4(1), CheckMode::kCheck, host_).type(), VariantType::kEmpty);
}

}  // namespace
}  // namespace Zerapet::Assistant
