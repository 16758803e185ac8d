// The external object's calls through the headless host, with the real
// queue, threads and UI message loop.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/ui/bridge_test_support.h"
#include "ui/cross_thread_call.h"
#include "ui/headless_host.h"
#include "ui/recording_callback.h"
#include "ui/script_errors.h"

namespace Zerapet::UI {
namespace {

using Testing::TestCommands;

class AsyncBridgeTest : public ::testing::Test {
 protected:
  TestCommands commands_;
  HeadlessHost host_{commands_.callback()};
};

TEST_F(AsyncBridgeTest, CallcRunsTheCommandOnTheUiThreadAndAnswersItsResult) {
  std::thread::id ran_on;
  HeadlessHost host([&ran_on](IBSDialog*, const Variant&, const Variant& a1, const Variant&,
                              const Variant&, const Variant&) {
    ran_on = std::this_thread::get_id();
    return a1;
  });
  EXPECT_EQ(host.Callc(Variant::BStrFromUtf8("echo"), Variant::BStrFromUtf8("x")),
            Variant::BStrFromUtf8("x"));
  EXPECT_EQ(ran_on, host.ui_thread_id());
}

TEST_F(AsyncBridgeTest, CallcWithoutCommandCallbackAnswersEmpty) {
  HeadlessHost host;
  EXPECT_TRUE(host.Callc(Variant::BStrFromUtf8("echo"), Variant::I4(1)).IsEmpty());
}

TEST_F(AsyncBridgeTest, MissingTrailingArgumentsArriveAsMissing) {
  std::vector<Variant> seen;
  HeadlessHost host([&seen](IBSDialog*, const Variant& command, const Variant& a1,
                            const Variant& a2, const Variant& a3, const Variant& a4) {
    seen = {command, a1, a2, a3, a4};
    return Variant();
  });
  const std::array<Variant, 2> args{Variant::BStrFromUtf8("x"), Variant()};
  Variant result;
  EXPECT_EQ(host.PageInvoke(u"callc", args, result), hresult::kOk);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_TRUE(seen[1].IsEmpty());  // given as undefined
  EXPECT_TRUE(seen[2].IsMissing());
  EXPECT_TRUE(seen[4].IsMissing());
  EXPECT_EQ(host.PageInvoke(u"callC", args, result), kDispUnknownName);
}

TEST_F(AsyncBridgeTest, QueuedCommandsRunOneAfterAnotherEachCallbackBeforeTheNextCommand) {
  auto first = RecordingCallback::Make([this](const Variant& result) {
    commands_.log().Add("callback " + std::to_string(result.i4()));
  });
  auto second = RecordingCallback::Make([this](const Variant& result) {
    commands_.log().Add("callback " + std::to_string(result.i4()));
  });
  host_.Asyncallc(first->AsVariant(), Variant::BStrFromUtf8("log"), Variant::I4(1));
  host_.Asyncallc(second->AsVariant(), Variant::BStrFromUtf8("log"), Variant::I4(2));
  host_.WaitForTasks();

  EXPECT_EQ(commands_.log().events(),
            (std::vector<std::string>{"command 1", "callback 10", "command 2", "callback 20"}));
  for (const auto& [callback, expected] : {std::pair{first, 10}, std::pair{second, 20}}) {
    const auto calls = callback->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].result, Variant::I4(expected));
    EXPECT_EQ(calls[0].thread, host_.ui_thread_id());
    EXPECT_TRUE(calls[0].this_was_self);
  }
}

TEST_F(AsyncBridgeTest, QueuedCommandWithoutScriptCallbackRunsAndCallsNothing) {
  for (const Variant& callback :
       {Variant::Null(), Variant(), Variant::I4(5), Variant::BStrFromUtf8("function() {}")}) {
    host_.Asyncallc(callback, Variant::BStrFromUtf8("log"), Variant::I4(7));
  }
  host_.WaitForTasks();
  EXPECT_EQ(commands_.log().events(), std::vector<std::string>(4, "command 7"));
  EXPECT_TRUE(host_.Calls().empty());
}

TEST_F(AsyncBridgeTest, OwnThreadCommandsOverlapAndMayFinishInEitherOrder) {
  auto first = RecordingCallback::Make();
  auto second = RecordingCallback::Make();
  host_.Asyncalld(first->AsVariant(), Variant::BStrFromUtf8("wait"), Variant::I4(0));
  host_.Asyncalld(second->AsVariant(), Variant::BStrFromUtf8("wait"), Variant::I4(1));

  // The second finishes while the first still waits: they run at once.
  commands_.gate(1).Open();
  second->WaitForCalls(1);
  EXPECT_TRUE(first->calls().empty());
  commands_.gate(0).Open();
  first->WaitForCalls(1);
  host_.WaitForTasks();

  EXPECT_EQ(first->calls().at(0).result, Variant::I4(0));
  EXPECT_EQ(second->calls().at(0).result, Variant::I4(1));
  EXPECT_EQ(first->calls().at(0).thread, host_.ui_thread_id());
}

TEST_F(AsyncBridgeTest, QueueWorkerIsStartedAgainAfterItEnded) {
  for (int round = 0; round < 3; ++round) {
    auto callback = RecordingCallback::Make();
    host_.Asyncallc(callback->AsVariant(), Variant::BStrFromUtf8("echo"), Variant::I4(round));
    callback->WaitForCalls(1);
    host_.WaitForTasks();
    EXPECT_EQ(callback->calls().at(0).result, Variant::I4(round));
  }
}

// "call_js": the page function named by a1 gets a2, a3 and a4 in order.
struct CallJsCase {
  const char* name;
  bool queued;  // through asyncallc (from the queue's worker) instead of callc
};

class CallJsTest : public AsyncBridgeTest, public ::testing::WithParamInterface<CallJsCase> {};

TEST_P(CallJsTest, CallsThePageFunctionWithTheThreeValuesInOrder) {
  host_.AddKnownFunction(u"showResult");
  const std::array<Variant, 3> values{Variant::I4(1), Variant::BStrFromUtf8("s"),
                                      Variant::Bool(true)};
  if (GetParam().queued) {
    host_.Asyncallc(Variant::Null(), Variant::BStrFromUtf8("call_js"),
                    Variant::BStrFromUtf8("showResult"), values[0], values[1], values[2]);
    host_.WaitForTasks();
  } else {
    EXPECT_TRUE(host_
                    .Callc(Variant::BStrFromUtf8("call_js"), Variant::BStrFromUtf8("showResult"),
                           values[0], values[1], values[2])
                    .IsEmpty());
  }
  const auto calls = host_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, PageCallKind::kCallFunction);
  EXPECT_EQ(calls[0].name, u"showResult");
  EXPECT_EQ(calls[0].args, std::vector<Variant>(values.begin(), values.end()));
  if (GetParam().queued) {
    EXPECT_NE(calls[0].sender, host_.ui_thread_id());
  } else {
    EXPECT_EQ(calls[0].sender, host_.ui_thread_id());
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, CallJsTest,
                         ::testing::Values(CallJsCase{"Callc", false},
                                           CallJsCase{"Asyncallc", true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(AsyncBridgeTest, CallJsWithoutAFunctionNameDoesNothing) {
  host_.AddKnownFunction(u"showResult");
  for (const Variant& a1 : {Variant(), Variant::I4(1), Variant::Null(), Variant::Missing()}) {
    host_.Callc(Variant::BStrFromUtf8("call_js"), a1, Variant::I4(1));
  }
  // The page lacks the function: nothing happens on the page.
  host_.Callc(Variant::BStrFromUtf8("call_js"), Variant::BStrFromUtf8("noSuchFunction"));
  EXPECT_TRUE(host_.Calls().empty());
}

TEST_F(AsyncBridgeTest, PageCallsFromOtherThreadsAreCarriedToTheUiThread) {
  host_.ScriptFunctionResult(u"answer", Variant::BStrFromUtf8("yes"));
  std::thread::id caller;
  Variant result;
  HResult hr = hresult::kFail;
  std::thread([&] {
    caller = std::this_thread::get_id();
    const std::array<Variant, 1> args{Variant::I4(5)};
    hr = host_.CallScript(u"answer", args, &result);
  }).join();
  EXPECT_EQ(hr, hresult::kOk);
  EXPECT_EQ(result, Variant::BStrFromUtf8("yes"));
  const auto calls = host_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].sender, caller);
  EXPECT_EQ(calls[0].args, std::vector<Variant>{Variant::I4(5)});
}

TEST_F(AsyncBridgeTest, MissingPageFunctionAnswersAnErrorAndRecordsNothing) {
  Variant result = Variant::I4(1);
  EXPECT_EQ(host_.CallScript(u"noSuchFunction", {}, &result), kDispUnknownName);
  EXPECT_EQ(result, Variant::I4(1));
  EXPECT_TRUE(host_.Calls().empty());
}

TEST_F(AsyncBridgeTest, ThrowingPageFunctionReportsItsErrorToTheCaller) {
  host_.ScriptFunctionError(u"broken", hresult::kFail);
  EXPECT_EQ(host_.CallScript(u"broken", {}, nullptr), hresult::kFail);
}

TEST_F(AsyncBridgeTest, CrossThreadCallWithoutRecordOrWithUnknownCodeAnswersFail) {
  CrossThreadCall record;
  record.name = u"setProgress";
  struct Case {
    std::uint32_t code;
    CrossThreadCall* record;
  };
  for (const Case& c : {Case{1, nullptr}, Case{2, nullptr}, Case{7, &record}, Case{0, &record},
                        Case{0x401, &record}}) {
    EXPECT_EQ(host_.SendCrossThreadCall(c.code, c.record), hresult::kFail) << c.code;
    HResult on_ui = hresult::kOk;
    host_.ui_loop().Send([&] { on_ui = host_.HandleCrossThreadCall(c.code, c.record); });
    EXPECT_EQ(on_ui, hresult::kFail) << c.code;
  }
  EXPECT_EQ(host_.SendCrossThreadCall(1, &record), hresult::kOk);
  EXPECT_EQ(host_.Calls().size(), 1u);
}

TEST_F(AsyncBridgeTest, PageGlobalsScriptTextAndObjectsFromAnotherThread) {
  class PageObject final : public IScriptObject {
   public:
    HResult Invoke(std::u16string_view, std::span<const Variant>, Variant&) override {
      return hresult::kOk;
    }
  };
  host_.AddPageClass(u"Row", [] { return std::make_shared<PageObject>(); });
  std::thread([this] {
    Variant value;
    EXPECT_EQ(host_.GetScriptVariable(u"count", value), kDispUnknownName);
    EXPECT_EQ(host_.SetScriptVariable(u"count", Variant::I4(3)), hresult::kOk);
    EXPECT_EQ(host_.GetScriptVariable(u"count", value), hresult::kOk);
    EXPECT_EQ(value, Variant::I4(3));
    EXPECT_EQ(host_.ExecScript(u"init()"), hresult::kOk);

    ScriptObjectRef object;
    ScriptObjectRef filled;
    EXPECT_EQ(host_.CreateScriptObject(u"Row", object,
                                       [&filled](const ScriptObjectRef& made) {
                                         filled = made;
                                         return hresult::kFalse;
                                       }),
              hresult::kFalse);
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(object, filled);
    ScriptObjectRef none;
    EXPECT_EQ(host_.CreateScriptObject(u"Row", none, {}), hresult::kPointer);
    EXPECT_EQ(host_.CreateScriptObject(u"NoClass", none,
                                       [](const ScriptObjectRef&) { return hresult::kOk; }),
              kDispUnknownName);
  }).join();
  std::vector<PageCallKind> kinds;
  for (const auto& call : host_.Calls()) kinds.push_back(call.kind);
  EXPECT_EQ(kinds,
            (std::vector<PageCallKind>{PageCallKind::kSetVariable, PageCallKind::kGetVariable,
                                       PageCallKind::kExecScript, PageCallKind::kCreateObject}));
}

}  // namespace
}  // namespace Zerapet::UI
