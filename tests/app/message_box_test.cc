#include "app/message_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/string_table.h"
#include "platform/trace.h"
#include "tests/app/app_test_support.h"

namespace Zerapet::App {
namespace {

using Testing::RecordingPresenter;
using Testing::ScopedPresenter;

using Buttons = std::vector<std::pair<int, std::u16string>>;

TEST(StringTableTest, HoldsTheTextsByTheirIds) {
  const std::vector<std::pair<std::uint32_t, std::u16string>> expected = {
      {102, u"Velmora银行网银助手"},
      {104, u"应用程序有更新发布\n是否立即应用"},
      {105, u"应用程序有重要更新\n需要立即应用"},
      {106, u"发现更新"},
      {107, u"立即更新"},
      {108, u"稍后更新"},
      {109, u"您的网银助手已是最新版本"},
      {122, u"获取配置失败，请检查您的网络。"},
      {123, u"错误"},
  };
  for (const auto& [id, text] : expected) EXPECT_EQ(LoadString(id), text) << id;
  for (const std::uint32_t id : {0U, 101U, 103U, 110U, 121U, 124U, 65535U}) {
    EXPECT_EQ(LoadString(id), std::nullopt) << id;
  }
}

TEST(TextOrIdTest, ResolvesTextsAndIds) {
  EXPECT_EQ(TextOrId(u"直接").Resolve(), u"直接");
  EXPECT_EQ(TextOrId().Resolve(), u"");
  EXPECT_EQ(TextOrId::Id(123).Resolve(), u"错误");
  EXPECT_EQ(TextOrId::Id(999).Resolve(), u"");
}

struct IconCase {
  int kind;
  Platform::MessageIcon icon;
};

class ShowMessageIconTest : public ::testing::TestWithParam<IconCase> {};

// The task dialog's icons; a question (3) has none there.
TEST_P(ShowMessageIconTest, KindChoosesTheIcon) {
  auto presenter = std::make_shared<RecordingPresenter>();
  ScopedPresenter installed(presenter);
  ShowMessage(u"text", u"", TextOrId::Id(string_id::kProductTitle), GetParam().kind, 0);
  ASSERT_EQ(presenter->requests().size(), 1U);
  EXPECT_EQ(presenter->requests()[0].icon, GetParam().icon);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShowMessageIconTest,
                         ::testing::Values(IconCase{0, Platform::MessageIcon::kNone},
                                           IconCase{1, Platform::MessageIcon::kInformation},
                                           IconCase{2, Platform::MessageIcon::kWarning},
                                           IconCase{3, Platform::MessageIcon::kNone},
                                           IconCase{4, Platform::MessageIcon::kShield},
                                           IconCase{5, Platform::MessageIcon::kError},
                                           IconCase{6, Platform::MessageIcon::kNone},
                                           IconCase{-1, Platform::MessageIcon::kNone},
                                           IconCase{0x10, Platform::MessageIcon::kNone}));

TEST(ShowMessageTest, ShowsAPlainBoxAndAnswersThePresentersAnswer) {
  auto presenter = std::make_shared<RecordingPresenter>(1);
  ScopedPresenter installed(presenter);
  EXPECT_EQ(ShowMessage(u"内容", TextOrId::Id(string_id::kError),
                        TextOrId::Id(string_id::kProductTitle), 5, 0x42),
            1);
  ASSERT_EQ(presenter->requests().size(), 1U);
  const Platform::TaskDialogRequest box = presenter->requests()[0];
  EXPECT_EQ(box.text, u"内容");
  EXPECT_EQ(box.instruction, u"错误");
  EXPECT_EQ(box.title, u"Velmora银行网银助手");
  EXPECT_TRUE(box.command_buttons.empty());
  EXPECT_EQ(box.owner, 0x42U);
}

struct AnswerCase {
  int presenter_answer;
  int answer;
};

class AskYesNoTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AskYesNoTest, AsksWithTwoCommandButtonsAndAnswersYesOrNo) {
  auto presenter = std::make_shared<RecordingPresenter>(GetParam().presenter_answer);
  ScopedPresenter installed(presenter);
  EXPECT_EQ(AskYesNo(TextOrId::Id(string_id::kUpdatePublished), u"",
                     TextOrId::Id(string_id::kProductTitle), TextOrId::Id(string_id::kUpdateNow),
                     TextOrId::Id(string_id::kUpdateLater), 0),
            GetParam().answer);
  ASSERT_EQ(presenter->requests().size(), 1U);
  const Platform::TaskDialogRequest box = presenter->requests()[0];
  EXPECT_EQ(box.text, u"应用程序有更新发布\n是否立即应用");
  EXPECT_EQ(box.title, u"Velmora银行网银助手");
  EXPECT_EQ(box.command_buttons, (Buttons{{6, u"立即更新"}, {7, u"稍后更新"}}));
}

INSTANTIATE_TEST_SUITE_P(Answers, AskYesNoTest,
                         ::testing::Values(AnswerCase{6, 6}, AnswerCase{7, 7}, AnswerCase{1, 7},
                                           AnswerCase{2, 7}));

TEST(MessagePresenterTest, WithoutAHostBoxesGoToTheTraceOutput) {
  Platform::SetMessagePresenter(nullptr);
  ASSERT_NE(Platform::GetMessagePresenter(), nullptr);
  Platform::TraceCapture trace;
  EXPECT_EQ(ShowMessage(u"盒子", u"错误", u"标题", 5, 0), 1);
  EXPECT_EQ(AskYesNo(u"问题", u"", u"标题", u"是", u"否", 0), 7);
  const std::string text = trace.text();
  EXPECT_NE(text.find("盒子"), std::string::npos) << text;
  EXPECT_NE(text.find("问题"), std::string::npos) << text;
}

TEST(MessagePresenterTest, AnInstalledPresenterReplacesTheFallback) {
  auto presenter = std::make_shared<RecordingPresenter>();
  {
    ScopedPresenter installed(presenter);
    EXPECT_EQ(Platform::GetMessagePresenter(), presenter);
  }
  EXPECT_NE(Platform::GetMessagePresenter(), presenter);
}

}  // namespace
}  // namespace Zerapet::App
