// The expiry commands through the two key libraries, loaded by name for each
// call as the assistant loads them: the second-generation key on the
// simulated key disk, the first-generation key on SoftHSM tokens behind the
// stand-in of the vendor's module.
#include "ukey/key_libraries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/command_table.h"
#include "app/commands/key_commands.h"
#include "common/utf.h"
#include "tests/app/app_test_support.h"
#include "tests/lgvlmdetect/lg_key_fixture.h"
#include "tests/qzforvlmrbk/softhsm_tokens.h"

namespace Zerapet::Testing {
namespace {

using App::Testing::RecordingPresenter;
using App::Testing::ScopedPresenter;

const std::u16string kLgLibrary = Utf8ToUtf16(LGVLMDETECT_LIBRARY);
const std::u16string kQzLibrary = Utf8ToUtf16(QZ_LIBRARY_FILE);
// A library that loads but exports none of the key functions.
const std::u16string kForeignLibrary = Utf8ToUtf16(WDC_SDK_STUB_LIBRARY);

// The boxes shown while the object lives.
class Boxes {
 public:
  std::vector<std::u16string> texts() const {
    std::vector<std::u16string> texts;
    for (const auto& request : presenter_->requests()) texts.push_back(request.text);
    return texts;
  }
  const std::shared_ptr<RecordingPresenter>& presenter() const { return presenter_; }

 private:
  std::shared_ptr<RecordingPresenter> presenter_ = std::make_shared<RecordingPresenter>();
  ScopedPresenter installed_{presenter_};
};

SimulatedContainer Container(std::string name, std::map<int, Bytes> certificates) {
  return {std::move(name), 0, std::move(certificates)};
}

// --- second generation --------------------------------------------------

class LgEndTimeTest : public LgKeyTest {
 protected:
  Boxes boxes_;
};

TEST_F(LgEndTimeTest, EveryAnswerOfTheLibrary) {
  EXPECT_EQ(UKey::GetLgEndTime(kLgLibrary), u"未检测到USB-Key");
  simulator_->AddKey("sdb", MakeKey(1, {}));
  EXPECT_EQ(UKey::GetLgEndTime(kLgLibrary), u"key内无证书");
  simulator_->RemoveDisk("sdb");
  simulator_->AddKey(
      "sdc", MakeKey(2, {Container("c0", {{0, MakeTestCertificate("a", 1, "20160508120000Z")}})}));
  EXPECT_EQ(UKey::GetLgEndTime(kLgLibrary), u"2016-05-08ok");
  // A key pulled out while it is read: the library's failure, the empty text.
  simulator_->RemoveDisk("sdc");
  SimulatedKey vanishing =
      MakeKey(3, {Container("c0", {{0, MakeTestCertificate("a", 1, "20160508120000Z")}})});
  vanishing.faults.vanish_after_commands = 20;
  simulator_->AddKey("sdd", std::move(vanishing));
  EXPECT_EQ(UKey::GetLgEndTime(kLgLibrary), u"");
  EXPECT_TRUE(boxes_.texts().empty());
}

// Without the fixture, which holds the library loaded (a loaded library is
// found by its bare name).
TEST(LgEndTimeLibraryTest, AMissingLibraryIsSaidOncePerCallAndNothingIsCalled) {
  ASSERT_TRUE(LgKeySimulator::Available()) << "run this program under umockdev-wrapper";
  LgKeySimulator simulator;
  simulator.AddKey("sdb", MakeKey(1, {}));
  Boxes boxes;
  EXPECT_EQ(UKey::GetLgEndTime(), u"");
  EXPECT_EQ(UKey::GetLgEndTime(), u"");
  EXPECT_EQ(boxes.texts(), (std::vector<std::u16string>{u"LgVlmDetect.dll加载失败或丢失",
                                                        u"LgVlmDetect.dll加载失败或丢失"}));
  EXPECT_EQ(simulator.ScsiCommandCount(), 0U);
  const auto requests = boxes.presenter()->requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().command_buttons.size(), 2U);  // yes and no
  EXPECT_EQ(requests.front().command_buttons.front().first, 6);
}

TEST_F(LgEndTimeTest, ALibraryWithoutTheExportIsPassedOverSilently) {
  EXPECT_EQ(UKey::GetLgEndTime(kForeignLibrary), u"");
  EXPECT_TRUE(boxes_.texts().empty());
}

// --- first generation -----------------------------------------------------

class QzEndTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "CST-8", 1);
    setenv("VLM_PKCS11_MODULE", QZ_VENDOR_MODULE_FILE, 1);
  }
  void TearDown() override {
    unsetenv("TZ");
    unsetenv("VLM_PKCS11_MODULE");
  }

  App::Testing::ScopedEnvironment environment_;  // its code page reads the library's text
  SoftHsmTokens tokens_;
  Boxes boxes_;
};

TEST_F(QzEndTimeTest, OneTokenGivesItsCertificatesEnd) {
  ASSERT_TRUE(tokens_.AddToken("key")) << tokens_.error();
  EXPECT_EQ(UKey::GetQzEndTime(kQzLibrary), u"ok");  // no certificate yet
  ASSERT_TRUE(tokens_.AddCertificate("key", MakeCertificate("20251231160000Z"))) << tokens_.error();
  EXPECT_EQ(UKey::GetQzEndTime(kQzLibrary), u"2026-01-01 00:00ok");
  EXPECT_TRUE(boxes_.texts().empty());
}

TEST_F(QzEndTimeTest, TwoTokensGiveOkAlone) {
  for (const char* label : {"one", "two"}) {
    ASSERT_TRUE(tokens_.AddToken(label)) << tokens_.error();
    ASSERT_TRUE(tokens_.AddCertificate(label, MakeCertificate("20251231160000Z")))
        << tokens_.error();
  }
  EXPECT_EQ(UKey::GetQzEndTime(kQzLibrary), u"ok");
}

TEST_F(QzEndTimeTest, NoTokenOrNoModuleIsNoKey) {
  EXPECT_EQ(UKey::GetQzEndTime(kQzLibrary), u"未检测到USB-Key");
  setenv("VLM_PKCS11_MODULE", (tokens_.folder() / "missing.so").c_str(), 1);
  ASSERT_TRUE(tokens_.AddToken("key")) << tokens_.error();
  EXPECT_EQ(UKey::GetQzEndTime(kQzLibrary), u"未检测到USB-Key");
  EXPECT_TRUE(boxes_.texts().empty());
}

TEST_F(QzEndTimeTest, AMissingOrForeignLibrary) {
  EXPECT_EQ(UKey::GetQzEndTime(), u"未检测到USB-Key");
  EXPECT_EQ(UKey::GetQzEndTime(kForeignLibrary), u"未检测到USB-Key");
  EXPECT_EQ(boxes_.texts(), std::vector<std::u16string>{u"QZFORVLMRBK.dll加载失败或丢失"});
}

// The commands answer strings whatever their arguments.
TEST_F(QzEndTimeTest, TheCommandsAnswerTheirTexts) {
  App::CommandTable table;
  App::CommandBindings bindings;
  App::BindKeyCommands(bindings, std::make_shared<UKey::KeyAdapters>());
  for (const char16_t* name : {u"get_qz_endtime", u"get_lg_endtime"}) {
    const Variant result = App::ExecuteCommand(table, bindings, nullptr, Variant::BStr(name),
                                               Variant::I4(5), Variant(), Variant(), Variant());
    ASSERT_TRUE(result.is(VariantType::kBStr)) << Utf16ToUtf8(name);
    EXPECT_EQ(result.bstr().find(u"ok"), std::u16string::npos);
  }
  EXPECT_EQ(boxes_.texts(), (std::vector<std::u16string>{u"QZFORVLMRBK.dll加载失败或丢失",
                                                         u"LgVlmDetect.dll加载失败或丢失"}));
}

}  // namespace
}  // namespace Zerapet::Testing
