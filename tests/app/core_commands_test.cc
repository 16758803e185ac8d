// The commands of the application core, run as the page runs them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/command_table.h"
#include "engine/config_document.h"
#include "platform/message_loop.h"
#include "platform/process_arguments.h"
#include "platform/trace.h"
#include "tests/app/app_test_support.h"

namespace Zerapet::App {
namespace {

using Testing::CommandTest;
using Testing::RecordingDialog;

using CoreCommandTest = CommandTest;

// ---- messagebox -----------------------------------------------------------

TEST_F(CoreCommandTest, MessageBoxByNameAndByIdAreTheSame) {
  EXPECT_TRUE(Run(u"messagebox", Variant::BStr(u"你好"), Variant::I4(5)).IsEmpty());
  EXPECT_TRUE(Run(Variant::I4(4), Variant::BStr(u"你好"), Variant::I4(5)).IsEmpty());
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), 2U);
  for (const Platform::TaskDialogRequest& box : shown) {
    EXPECT_EQ(box.text, u"你好");
    EXPECT_EQ(box.instruction, u"");
    EXPECT_EQ(box.title, u"Velmora银行网银助手");
    EXPECT_EQ(box.icon, Platform::MessageIcon::kError);
    EXPECT_TRUE(box.command_buttons.empty());
    // A null owner: the application's main window, not the calling page's.
    EXPECT_EQ(box.owner, 0U);
  }
}

TEST_F(CoreCommandTest, MessageBoxIconComesOnlyFromAnIntegerKind) {
  const struct {
    Variant kind;
    Platform::MessageIcon icon;
  } cases[] = {
      {Variant::I4(1), Platform::MessageIcon::kInformation},
      {Variant::I4(2), Platform::MessageIcon::kWarning},
      {Variant::I4(4), Platform::MessageIcon::kShield},
      {Variant::I4(5), Platform::MessageIcon::kError},
      {Variant::I4(3), Platform::MessageIcon::kNone},
      {Variant::BStr(u"5"), Platform::MessageIcon::kNone},
      {Variant::R8(5.0), Platform::MessageIcon::kNone},
      {Variant::Bool(true), Platform::MessageIcon::kNone},
      {Variant::Missing(), Platform::MessageIcon::kNone},
      {Variant(), Platform::MessageIcon::kNone},
  };
  for (const auto& test_case : cases) {
    Run(u"messagebox", Variant::BStr(u"x"), test_case.kind);
  }
  const auto shown = boxes();
  ASSERT_EQ(shown.size(), std::size(cases));
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].icon, cases[i].icon) << i;
}

TEST_F(CoreCommandTest, MessageBoxWithoutATextShowsNothing) {
  for (const Variant& text : {Variant::I4(1), Variant::Missing(), Variant(), Variant::Null()}) {
    EXPECT_TRUE(Run(u"messagebox", text, Variant::I4(5)).IsEmpty());
  }
  EXPECT_TRUE(boxes().empty());
}

// ---- values without a command ---------------------------------------------

TEST_F(CoreCommandTest, CommandsWithoutEffectAnswerEmptyAndDoNothing) {
  Platform::TraceCapture trace;
  for (const std::u16string name :
       {u"open_log", u"get_public_ip", u"open_security_center", u"open_firewall"}) {
    EXPECT_TRUE(Run(name).IsEmpty()) << Utf16ToUtf8(name);
    EXPECT_TRUE(Run(name, Variant::BStr(u"x"), Variant::I4(1)).IsEmpty()) << Utf16ToUtf8(name);
  }
  for (const std::int32_t id : {25, 27, 28, 29}) EXPECT_TRUE(Run(Variant::I4(id)).IsEmpty()) << id;
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(dialog_.calls.empty());
  EXPECT_EQ(trace.text(), "");
}

TEST_F(CoreCommandTest, UnknownCommandsAnswerEmptyWithoutAMessage) {
  for (const Variant& command :
       {Variant::BStr(u"MESSAGEBOX"), Variant::BStr(u"Messagebox"), Variant::BStr(u"ui_notify"),
        Variant::BStr(u"no_such_command"), Variant::Bool(true), Variant::Bool(false),
        Variant::I4(0), Variant::I4(-1), Variant::I4(21), Variant::I4(23), Variant::I4(24),
        Variant::I4(38), Variant::R8(4.0), Variant(), Variant::Missing()}) {
    EXPECT_TRUE(Run(command, Variant::BStr(u"x"), Variant::I4(5)).IsEmpty());
  }
  EXPECT_TRUE(boxes().empty());
  EXPECT_TRUE(dialog_.calls.empty());
}

// ---- delay_ms ---------------------------------------------------------------

TEST_F(CoreCommandTest, DelayOfZeroAndWrongKindsReturn) {
  for (const Variant& delay : {Variant::I4(0), Variant::I4(-5), Variant::BStr(u"50"),
                               Variant::R8(10.0), Variant::Missing()}) {
    EXPECT_TRUE(Run(u"delay_ms", delay).IsEmpty());
  }
}

TEST_F(CoreCommandTest, DelayWaitsAtLeastTheTime) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Run(u"delay_ms", Variant::I4(50)).IsEmpty());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

// The wait keeps the thread's messages flowing; a quit request taken during
// it ends the wait and is left for the thread's main loop.
TEST_F(CoreCommandTest, DelayRunsMessagesAndEndsOnQuit) {
  int exit_code = -1;
  bool task_ran = false;
  bool delay_ended_early = false;
  std::thread ui_thread([&] {
    Platform::MessageLoop& loop = Platform::MessageLoop::Current();
    loop.Post([&] {
      task_ran = true;
      loop.PostQuit(3);
    });
    constexpr auto kLongDelay = std::chrono::seconds(30);
    const auto start = std::chrono::steady_clock::now();
    Run(u"delay_ms",
        Variant::I4(static_cast<std::int32_t>(std::chrono::milliseconds(kLongDelay).count())));
    delay_ended_early = std::chrono::steady_clock::now() - start < kLongDelay;
    exit_code = loop.Run();
  });
  ui_thread.join();
  EXPECT_TRUE(task_ran);
  EXPECT_TRUE(delay_ended_early);
  EXPECT_EQ(exit_code, 3);
}

// ---- do_extra_startup -------------------------------------------------------

class ExtraStartupTest : public CommandTest {
 protected:
  ~ExtraStartupTest() override { Platform::SetProcessArguments(saved_); }
  std::vector<std::string> saved_ = Platform::ProcessArguments();
};

TEST_F(ExtraStartupTest, AnswersTheOneArgumentAfterTheProgramElseNormal) {
  const struct {
    std::vector<std::string> arguments;
    std::u16string answer;
  } cases[] = {
      {{}, u"Normal"},
      {{"/opt/vlm/VlmAssistant"}, u"Normal"},
      {{"/opt/vlm/VlmAssistant", "/update"}, u"/update"},
      {{"/opt/vlm/VlmAssistant", "更新 完成"}, u"更新 完成"},
      {{"/opt/vlm/VlmAssistant", ""}, u""},
      {{"/opt/vlm/VlmAssistant", "a", "b"}, u"Normal"},
  };
  for (const auto& test_case : cases) {
    Platform::SetProcessArguments(test_case.arguments);
    EXPECT_EQ(Run(u"do_extra_startup"), Variant::BStr(test_case.answer))
        << Utf16ToUtf8(test_case.answer);
    EXPECT_EQ(Run(Variant::I4(15)), Variant::BStr(test_case.answer));
  }
}

// ---- call_js ----------------------------------------------------------------

TEST_F(CoreCommandTest, CallJsCallsThePageFunctionWithTheThreeArguments) {
  EXPECT_TRUE(Run(u"call_js", Variant::BStr(u"setProgress"), Variant::I4(40),
                  Variant::BStr(u"下载"), Variant::Bool(true))
                  .IsEmpty());
  ASSERT_EQ(dialog_.calls.size(), 1U);
  EXPECT_EQ(dialog_.calls[0].name, u"setProgress");
  EXPECT_EQ(dialog_.calls[0].args,
            (std::vector<Variant>{Variant::I4(40), Variant::BStr(u"下载"), Variant::Bool(true)}));
}

TEST_F(CoreCommandTest, CallJsWithoutAFunctionNameDoesNothing) {
  EXPECT_TRUE(Run(u"call_js", Variant::I4(1), Variant::I4(2)).IsEmpty());
  EXPECT_TRUE(Run(u"call_js").IsEmpty());
  EXPECT_TRUE(dialog_.calls.empty());
}

// ---- the configuration document's commands -------------------------------

class ConfigCommandTest : public CommandTest {
 protected:
  ConfigCommandTest() { Assistant::ClearConfigDocument(); }
  ~ConfigCommandTest() override { Assistant::ClearConfigDocument(); }
};

TEST_F(ConfigCommandTest, AnEmptyModelIsNotLoadedAndHasNoData) {
  EXPECT_EQ(Run(u"is_config_loaded"), Variant::Bool(false));
  EXPECT_EQ(Run(u"get_data", Variant::BStr(u"url")), Variant::BStr(u""));
}

TEST_F(ConfigCommandTest, AnswersTheDocumentsDataTexts) {
  ASSERT_TRUE(Assistant::ParseConfigDocument(
      "<checkitems><data name=\"url\">https://ebank.example.cn/</data>"
      "<data name=\"提示\">请插入网银盾</data></checkitems>"));
  EXPECT_EQ(Run(u"is_config_loaded"), Variant::Bool(true));
  EXPECT_EQ(Run(Variant::I4(26)), Variant::Bool(true));
  EXPECT_EQ(Run(u"get_data", Variant::BStr(u"url")), Variant::BStr(u"https://ebank.example.cn/"));
  EXPECT_EQ(Run(Variant::I4(6), Variant::BStr(u"提示")), Variant::BStr(u"请插入网银盾"));
  EXPECT_EQ(Run(u"get_data", Variant::BStr(u"URL")), Variant::BStr(u""));
  EXPECT_EQ(Run(u"get_data", Variant::BStr(u"missing")), Variant::BStr(u""));
  for (const Variant& name : {Variant::I4(1), Variant::Missing(), Variant()}) {
    EXPECT_TRUE(Run(u"get_data", name).IsEmpty());
  }
}

}  // namespace
}  // namespace Zerapet::App
