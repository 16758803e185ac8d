#include "app/command_dispatch.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "tests/app/app_test_support.h"

namespace Zerapet::App {
namespace {

using Testing::RecordingDialog;

struct ResolveCase {
  const char* label;
  Variant command;
  std::int32_t id;
};

void PrintTo(const ResolveCase& test_case, std::ostream* out) { *out << test_case.label; }

class ResolveCommandIdTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveCommandIdTest, ResolvesNamesAndNumbers) {
  const CommandTable table;
  EXPECT_EQ(ResolveCommandId(table, GetParam().command), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ResolveCommandIdTest,
    ::testing::Values(ResolveCase{"number", Variant::I4(4), 4},
                      ResolveCase{"unassigned number passes", Variant::I4(21), 21},
                      ResolveCase{"name", Variant::BStr(u"messagebox"), 4},
                      ResolveCase{"capitals", Variant::BStr(u"MESSAGEBOX"), -1},
                      ResolveCase{"unknown name", Variant::BStr(u"ui_notify"), -1},
                      ResolveCase{"empty name", Variant::BStr(u""), -1},
                      ResolveCase{"boolean", Variant::Bool(true), -1},
                      ResolveCase{"double", Variant::R8(4.0), -1},
                      ResolveCase{"unsigned", Variant::UI4(4), -1},
                      ResolveCase{"int", Variant::Int(4), -1}, ResolveCase{"empty", Variant(), -1},
                      ResolveCase{"null", Variant::Null(), -1},
                      ResolveCase{"missing", Variant::Missing(), -1}));

// A dispatcher whose every command id of the table records its call.
class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() {
    for (const auto& [id, name] : table_.ById()) BindRecorder(id);
  }

  void BindRecorder(std::int32_t id) {
    bindings_.Bind(id, [this, id](const CommandCall& call, Variant& result) {
      EXPECT_TRUE(result.IsEmpty());
      ran_.push_back(id);
      dialogs_.push_back(call.dialog);
      arguments_ = {call.a1, call.a2, call.a3, call.a4};
      result = Variant::I4(id * 100);
    });
  }

  Variant Run(const Variant& command) {
    return ExecuteCommand(table_, bindings_, &dialog_, command, Variant::I4(1),
                          Variant::BStr(u"two"), Variant::Bool(true), Variant::Missing());
  }

  CommandTable table_;
  CommandBindings bindings_;
  RecordingDialog dialog_;
  std::vector<std::int32_t> ran_;
  std::vector<UI::IBSDialog*> dialogs_;
  std::vector<Variant> arguments_;
};

TEST_F(DispatchTest, RunsTheBoundWorkWithTheCallersValues) {
  EXPECT_EQ(Run(Variant::BStr(u"get_pc_mask")), Variant::I4(3500));
  EXPECT_EQ(Run(Variant::I4(35)), Variant::I4(3500));
  EXPECT_EQ(ran_, (std::vector<std::int32_t>{35, 35}));
  EXPECT_EQ(dialogs_, (std::vector<UI::IBSDialog*>{&dialog_, &dialog_}));
  EXPECT_EQ(arguments_, (std::vector<Variant>{Variant::I4(1), Variant::BStr(u"two"),
                                              Variant::Bool(true), Variant::Missing()}));
}

TEST_F(DispatchTest, ValuesWithoutACommandDoNothing) {
  // Work bound to an id that the table does not assign never runs.
  BindRecorder(21);
  BindRecorder(0);
  for (const Variant& command :
       {Variant::I4(0), Variant::I4(-1), Variant::I4(21), Variant::I4(23), Variant::I4(24),
        Variant::I4(38), Variant::BStr(u"ui_notify"), Variant::BStr(u"GET_PC_MASK"),
        Variant::Bool(true), Variant(), Variant::Missing()}) {
    EXPECT_TRUE(Run(command).IsEmpty());
  }
  EXPECT_TRUE(ran_.empty());
}

TEST_F(DispatchTest, AnUnboundCommandAnswersEmpty) {
  CommandBindings none;
  EXPECT_EQ(none.Find(4), nullptr);
  EXPECT_TRUE(ExecuteCommand(table_, none, nullptr, Variant::I4(4), Variant::BStr(u"x"),
                             Variant::Missing(), Variant::Missing(), Variant::Missing())
                  .IsEmpty());
}

TEST_F(DispatchTest, RebindingReplacesTheWork) {
  bindings_.Bind(4, [](const CommandCall&, Variant& result) { result = Variant::Bool(true); });
  EXPECT_EQ(Run(Variant::I4(4)), Variant::Bool(true));
  EXPECT_TRUE(ran_.empty());
}

TEST_F(DispatchTest, AFailingCommandIsTracedAndAnswersEmpty) {
  bindings_.Bind(4, [](const CommandCall&, Variant& result) {
    result = Variant::I4(1);
    throw std::runtime_error("broken");
  });
  Platform::TraceCapture trace;
  EXPECT_TRUE(Run(Variant::I4(4)).IsEmpty());
  EXPECT_NE(trace.text().find("broken"), std::string::npos) << trace.text();
}

}  // namespace
}  // namespace Zerapet::App
