// The real dialog on a private X display (Xvfb with openbox): the res:
// scheme, the bridge in both directions, navigation and new-window rules,
// sizing, the key filter with real X key events, the element events and
// closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/utf.h"
#include "platform/message_loop.h"
#include "tests/support/gui/child_process.h"
#include "tests/support/gui/x_display.h"
#include "tests/support/gui/x_input.h"
#include "tests/support/temp_dir.h"
#include "ui/bs_dialog_factory.h"
#include "ui/script_class_registry.h"
#include "ui/script_errors.h"
#include "ui/window/cbs_dialog.h"

namespace Zerapet::UI {
namespace {

using namespace std::chrono_literals;

// Gives something that must not happen the chance to happen anyway.
constexpr std::chrono::milliseconds kQuietPeriod{500};

// The ids serve the tests: "own" sits inside "ui_title", so a press on an element with its own id
// can be told from one on the bare bar. The style sheet and the script are named by relative
// addresses, so they load only if those resolve against the page's own res: address.
constexpr std::string_view kPage = R"HTML(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<link rel="stylesheet" href="css/test.css"><script src="js/test.js"></script></head>
<body><div id="wrap">
<div id="ui_title">Title <span id="own">own</span></div>
<a id="same" href="#">same</a> <a id="blank" href="http://127.0.0.1:65000/new" target="_blank">new</a>
<a id="other" href="res:///130">other</a>
<button id="ui_menu">m</button><button id="ui_minimize">_</button><button id="ui_close">x</button>
<p id="text">Plain text to select.</p>
</div></body></html>)HTML";

// Its script sets another value of "ready" than the main page does, so waiting for 130 proves that
// this document has replaced the first one.
constexpr std::string_view kOtherPage =
    R"HTML(<!DOCTYPE html><html><body><script>window.ready = 130;</script></body></html>)HTML";

// With no body margin the div starts at the view's corner, so a page coordinate plus the window's
// origin is a screen coordinate. The div is as large as the window Params() asks for, and the
// title bar covers the rows 0 to 39.
constexpr std::string_view kStyle = R"CSS(body { margin: 0; }
#wrap { width: 830px; height: 565px; background: #eef; }
#ui_title { height: 40px; background: #36c; })CSS";

// The variables are the page's side of the tests: "keys" gathers the name of each key the page
// gets, "downs" counts presses, "marked" keeps the last value given to mark(). "ready" is set at
// the load event and not while parsing, so the style sheet is applied by then.
constexpr std::string_view kScript = R"JS(window.keys = '';
window.downs = 0;
document.addEventListener('mousedown', function () { window.downs += 1; });
document.addEventListener('keydown', function (e) { window.keys += e.key + ','; });
function add(a, b) { return a + b; }
function mark(v) { window.marked = v; return v; }
function thrower() { throw new Error('boom'); }
function Thing() { this.kind = 'thing'; }
window.addEventListener('load', function () { window.ready = 129; });)JS";

// A page whose load the test holds: its picture comes from a server that
// answers only when told (set by the test before the dialog is made).
std::string& HeldPage() {
  // One string for the whole process. TestResources hands out a view into it, so it must not be
  // assigned again while a page may still be read from it.
  static std::string page;
  return page;
}

// Names match exactly: the page asks for "css/test.css", and the lookup succeeds only because the
// type and name arrive here in capitals, as "CSS" and "TEST.CSS".
std::optional<std::string_view> TestResources(std::string_view type, std::string_view name) {
  // Kept out of the map below, which is built once: a view stored there would keep the pointer and
  // length the string had at that moment and miss a page assigned later.
  if (type == "HTML" && name == "132") return HeldPage();
  static const std::map<std::pair<std::string, std::string>, std::string_view> resources = {
      {{"HTML", "129"}, kPage},
      {{"HTML", "130"}, kOtherPage},
      {{"CSS", "TEST.CSS"}, kStyle},
      {{"JS", "TEST.JS"}, kScript},
  };
  const auto found = resources.find({std::string(type), std::string(name)});
  if (found == resources.end()) return std::nullopt;
  return found->second;
}

// One call of the command callback. The thread tells a synchronous call, which runs on the test's
// own thread, from a queued one. The "nested-end" marker has no arguments, so readers must check
// "args" before indexing it.
struct CommandRecord {
  std::string command;
  std::vector<Variant> args;  // a1 to a4
  std::thread::id thread;
};

// The test's thread is the UI thread, so the window and the page's answers move on only while a
// helper pumps the loop. Queued commands run on other threads and share commands_ with the test,
// hence the mutex. opened_ and notices_ have no lock: their callbacks must run on the UI thread.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = &Testing::SharedXDisplay();
    // A failed assertion here skips the test's body, but TearDown() still runs, which is why it
    // checks dialog_ for null.
    ASSERT_TRUE(display_->ok()) << display_->error();
    // GTK reads these when it is initialised, so they must be in place before the first dialog is
    // made. Later tests set the same values again.
    setenv("DISPLAY", display_->name().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    SetNewWindowOpener([this](std::u16string_view url) { opened_.push_back(Utf16ToUtf8(url)); });
  }

  void TearDown() override {
    // Also reached with a dialog whose window was closed by the user, as after Alt+F4. A test that
    // destroys the dialog itself must set dialog_ to null, or it would be destroyed twice.
    if (dialog_ != nullptr) DestroyBSDialog(dialog_);
    // The last dialog to leave posted the quit request: take it, so that
    // the next test's loop runs.
    auto& loop = Platform::MessageLoop::Current();
    // PumpUntil() returns false when a quit is pending, and Run() then takes it and returns.
    // Without that check Run() would block for ever after a test that made no dialog, such as the
    // one for a wrong record size.
    if (!loop.PumpUntil(std::chrono::steady_clock::now())) loop.Run();
    // The opener captured this fixture, which is about to be destroyed.
    SetNewWindowOpener({});
  }

  // The common starting point: tests change single fields before they create the dialog. Both
  // callbacks capture the fixture, so the dialog must be gone before it is, which TearDown() sees
  // to.
  DialogCreateParams Params(std::u16string title) {
    DialogCreateParams params;
    params.size = kDialogCreateParamsSize;
    params.title = std::move(title);
    params.sizing_mode = kSizingFixed;
    params.width = 830;
    params.height = 565;
    params.resource_module = &TestResources;
    params.page_resource_id = 129;
    params.command_callback = [this](IBSDialog* dialog, const Variant& command, const Variant& a1,
                                     const Variant& a2, const Variant& a3, const Variant& a4) {
      // Four entries are passed on however few the page gave, so OnCommand can index args[0] and
      // args[1]. An argument left out arrives as Variant::Missing().
      return OnCommand(dialog, command, {a1, a2, a3, a4});
    };
    params.message_callback = [this](IBSDialog&, std::uint32_t message, std::uintptr_t word,
                                     std::intptr_t value) {
      notices_.push_back({message, word, value});
    };
    return params;
  }

  // Runs on the UI thread for callc and on another thread for asyncallc. The record is made before
  // the command does its work, so a test can see a command that is still blocked. A name not
  // handled below, such as "note" or "ui_notify", is only recorded and answers an empty Variant.
  Variant OnCommand(IBSDialog* dialog, const Variant& command, std::vector<Variant> args) {
    {
      // The lock ends with this block, before any command waits. If "first" kept it while waiting,
      // "nested" could not record itself and would never get to release "first".
      std::lock_guard lock(mutex_);
      commands_.push_back({command.BStrUtf8(), args, std::this_thread::get_id()});
    }
    const std::string name = command.BStrUtf8();
    if (name == "echo") return args[0];
    if (name == "blocked") {
      // A promise gives out its future once, and a second get_future() throws, so "blocked" can
      // run only once in a test. The same holds for "first".
      release_.get_future().wait();
      return Variant::I4(1);
    }
    if (name == "add") return Variant::I4(args[0].i4() + args[1].i4());
    if (name == "first") release_first_.get_future().wait();
    if (name == "nested") {
      // Lets "first" end while the page waits here in a nested loop, as in a
      // message box or "delay_ms", and gives the next queued command its
      // chance to start.
      release_first_.set_value();
      // Expected to run out of time: "second" must not start while "nested" is on the stack. The
      // result is dropped because the order in commands_ shows it, as "second" would then stand
      // before "nested-end".
      WaitFor([&] { return Started("second"); }, kQuietPeriod);
      std::lock_guard lock(mutex_);
      commands_.push_back({"nested-end", {}, std::this_thread::get_id()});
    }
    if (name == "reenter") {
      Variant answer;
      // The page is blocked in the synchronous call that led here, so it cannot run mark() now. A
      // call that wants an answer is turned down, while the one below, which wants none, is
      // accepted and runs later.
      reentered_with_result_ =
          dialog->CallScript(u"mark", std::vector<Variant>{Variant::I4(5)}, &answer);
      reentered_without_result_ =
          dialog->CallScript(u"mark", std::vector<Variant>{Variant::I4(6)}, nullptr);
      return Variant::Bool(true);
    }
    return {};
  }

  // Takes the mutex itself, so it must not be called with the lock held: std::mutex is not
  // recursive. "nested" therefore waits first and locks afterwards.
  bool Started(const std::string& name) {
    std::lock_guard lock(mutex_);
    return std::any_of(commands_.begin(), commands_.end(),
                       [&](const CommandRecord& record) { return record.command == name; });
  }

  // Turns the records into strings that compare easily: "note" called with a text gives
  // "note:callback of first", while "first", called without one, gives just its name. Empty
  // arguments are tested before args[0] is touched.
  std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (const auto& record : Commands()) {
      names.push_back(record.command +
                      (record.args.empty() || !record.args[0].is(VariantType::kBStr)
                           ? ""
                           : ":" + record.args[0].BStrUtf8()));
    }
    return names;
  }

  // Returns a copy, so the caller can go through it without the lock while another thread appends
  // and perhaps moves the vector's storage.
  std::vector<CommandRecord> Commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }

  // Pumps the UI loop until `done` holds or `limit` has passed.
  static bool WaitFor(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    auto& loop = Platform::MessageLoop::Current();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition comes first, so one that already holds costs no pumping. Slices of 20 ms let
    // it be tested often. The limit is looked at only between calls of `done`, so a `done` that
    // waits itself can run past it.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      loop.PumpUntil(std::chrono::steady_clock::now() + 20ms);
    }
    return true;
  }

  // Pumps instead of sleeping: in a sleeping UI thread nothing would be handled, and an event that
  // must not occur would go unseen.
  static void PumpFor(std::chrono::milliseconds time) {
    Platform::MessageLoop::Current().PumpUntil(std::chrono::steady_clock::now() + time);
  }

  // The result code is not looked at, so a read that stores nothing gives an empty Variant. That
  // lets WaitFor poll a name the page has not set yet.
  Variant Get(std::u16string_view name) {
    Variant value;
    dialog_->GetScriptVariable(name, value);
    return value;
  }

  // The assertion leaves only this helper: a script that fails marks the test as failed, but the
  // test goes on with its next line.
  void Exec(std::u16string_view script) { ASSERT_EQ(dialog_->ExecScript(script), hresult::kOk); }

  // Each page sets "ready" to a number of its own, so the wait also proves that the right page
  // loaded. The pointer is stored before the checks, so TearDown() destroys the dialog even when
  // the load times out.
  void Open(const DialogCreateParams& params, std::int32_t ready_value = 129) {
    dialog_ = CreateBSDialog(&params);
    ASSERT_NE(dialog_, nullptr);
    ASSERT_TRUE(WaitFor([&] { return Get(u"ready") == Variant::I4(ready_value); }));
  }

  // Opens a page from a data: address, which gets no bridge; `script` runs in it, and the
  // page counts as ready after it.
  void OpenDataPage(std::u16string title, std::u16string_view script) {
    // The script goes into the address as it is, so it must hold no "#", which would start the
    // fragment and cut the page off, and no percent escape. If it throws, the line that sets
    // "ready" is not reached and Open() times out.
    DialogCreateParams params = Params(std::move(title));
    params.page_resource_id = 0;
    params.page_address = u"data:text/html,<html><body><script>";
    params.page_address += script;
    params.page_address += u"window.ready = 1;</script></body></html>";
    Open(params, 1);
  }

  // The title becomes an anchored pattern, so "held-test" does not find "held-load-test", and it
  // must hold no pattern characters. Each test has its own title, which keeps a window left from
  // an earlier test out. Returns 0 when none appears in time.
  Testing::XWindowId WindowNamed(const std::string& title, bool only_visible = true) {
    Testing::XInput input(display_->name());
    std::vector<Testing::XWindowId> found;
    WaitFor([&] {
      found = input.FindWindowsByName("^" + title + "$", only_visible);
      return !found.empty();
    });
    return found.empty() ? 0 : found.front();
  }

  // An empty optional compares unequal to every ScreenRect, so a window without a geometry merely
  // keeps a WaitFor() polling.
  std::optional<Testing::ScreenRect> Geometry(Testing::XWindowId window) {
    return Testing::XInput(display_->name()).WindowGeometry(window);
  }

  struct Notice {
    std::uint32_t message;
    std::uintptr_t word;
    std::intptr_t value;
  };

  Testing::XDisplay* display_ = nullptr;
  IBSDialog* dialog_ = nullptr;
  std::vector<std::string> opened_;
  std::vector<Notice> notices_;
  std::mutex mutex_;
  std::vector<CommandRecord> commands_;
  std::promise<void> release_;
  std::promise<void> release_first_;
  // Both start with the opposite of what the test expects, so a "reenter" that never ran cannot
  // pass for one that did.
  HResult reentered_with_result_ = hresult::kOk;
  HResult reentered_without_result_ = hresult::kFail;
};

TEST_F(DialogTest, CreateRefusesAWrongRecordSize) {
  DialogCreateParams params = Params(u"size-test");
  params.size = 60;
  EXPECT_EQ(CreateBSDialog(&params), nullptr);
  EXPECT_EQ(CreateBSDialog(nullptr), nullptr);
  // A refused creation must leave nothing in the list of open dialogs.
  EXPECT_TRUE(OpenDialogList().empty());
}

TEST_F(DialogTest, ServesThePageAndItsRelativeResources) {
  Open(Params(u"serve-test"));
  ASSERT_EQ(OpenDialogList().size(), 1u);
  EXPECT_EQ(OpenDialogList().front(), dialog_);
  // The style sheet came from "css/test.css" = res:///css/test.css.
  Exec(
      u"window.wrapWidth = document.getElementById('wrap').offsetWidth;"
      u"window.href = location.href;");
  // Shows that the sheet was applied: without it the div would fill the body, which with a
  // browser's usual margins of 8 pixels is 814 wide in a window of 830.
  EXPECT_EQ(Get(u"wrapWidth"), Variant::I4(830));
  EXPECT_EQ(Get(u"href"), Variant::BStr(u"res:///129"));
  EXPECT_EQ(static_cast<CBSDialog*>(dialog_)->page_address(), "res:///129");
  // The first document centres the window on the 1280 x 1024 screen.
  const auto window = WindowNamed("serve-test");
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(WaitFor([&] {
    // Works out to x = 225 and y = 229, since (1024 - 565) / 2 = 229.5 loses its half. Polled
    // because the window manager places the window in its own time.
    return Geometry(window) == Testing::ScreenRect{(1280 - 830) / 2, (1024 - 565) / 2, 830, 565};
  })) << Geometry(window).value_or(Testing::ScreenRect{}).x
      << "," << Geometry(window).value_or(Testing::ScreenRect{}).y;
  // An unknown resource fails to load.
  Exec(
      u"var r = new XMLHttpRequest(); r.open('GET', 'res:///css/none.css', false);"
      u"try { r.send(); window.missing = 'status ' + r.status; }"
      u"catch (e) { window.missing = 'error'; }");
  // The request is synchronous, so the variable is set when Exec() returns. "error" comes from the
  // catch branch: send() threw. An answer with a status, even 404, would have given "status 404".
  EXPECT_EQ(Get(u"missing"), Variant::BStr(u"error"));
}

TEST_F(DialogTest, CallcCarriesEachValueKindAndMissingArguments) {
  Open(Params(u"callc-test"));
  Exec(
      u"window.r1 = external.callc('echo', 1, 1.5, 'текст 中文', true);"
      u"window.r2 = external.callc('echo', null);"
      u"window.r3 = external.callc('echo', undefined, 2147483648, -3);"
      u"window.r4 = external.callc('echo', 2.5);");
  const auto commands = Commands();
  // No wait is needed: callc returns to the page only after the command has run, so all four are
  // recorded when Exec() returns.
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].args,
            (std::vector<Variant>{Variant::I4(1), Variant::R8(1.5), Variant::BStr(u"текст 中文"),
                                  Variant::Bool(true)}));
  // Three kinds of nothing stay apart: null is Variant::Null(), undefined is an empty Variant, and
  // an argument left out is Variant::Missing().
  EXPECT_EQ(commands[1].args, (std::vector<Variant>{Variant::Null(), Variant::Missing(),
                                                    Variant::Missing(), Variant::Missing()}));
  // 2147483648 is one more than the largest 32-bit signed integer, so it travels as a double,
  // while -3 fits and stays an integer.
  EXPECT_EQ(commands[2].args, (std::vector<Variant>{Variant(), Variant::R8(2147483648.0),
                                                    Variant::I4(-3), Variant::Missing()}));
  for (const auto& command : commands) {
    EXPECT_EQ(command.thread, std::this_thread::get_id()) << "callc runs on the UI thread";
  }
  EXPECT_EQ(Get(u"r1"), Variant::I4(1));
  EXPECT_EQ(Get(u"r2"), Variant::Null());
  EXPECT_EQ(Get(u"r3"), Variant());
  EXPECT_EQ(Get(u"r4"), Variant::R8(2.5));
}

TEST_F(DialogTest, AsyncallcRunsOffTheUiThreadAndCallsBack) {
  Open(Params(u"async-test"));
  Exec(
      u"external.asyncallc(function (r) { window.got = r; window.self = (this === window); },"
      u"'add', 2, 3);"
      u"external.asyncallc(null, 'echo', 'no callback');"
      u"external.asyncalld(function (r) { window.gotD = r; }, 'echo', 'd');");
  // Separate waits, as the calls may end in any order. 5 is 2 + 3 from the "add" command, carried
  // back to the page's function.
  ASSERT_TRUE(WaitFor([&] { return Get(u"got") == Variant::I4(5); }));
  ASSERT_TRUE(WaitFor([&] { return Get(u"gotD") == Variant::BStr(u"d"); }));
  // The call with a null callback leaves no trace in the page, so its record is the only sign that
  // it ran.
  ASSERT_TRUE(WaitFor([&] { return Commands().size() == 3; }));
  for (const auto& command : Commands()) {
    EXPECT_NE(command.thread, std::this_thread::get_id()) << command.command;
  }
}

// A program object for "getCom": "twice" doubles its argument; anything
// else is unknown.
class Doubler final : public IScriptObject {
 public:
  HResult Invoke(std::u16string_view name, std::span<const Variant> args,
                 Variant& result) override {
    // The count is checked before args[0] is read. The error code returned here is what the page
    // sees as an exception.
    if (name != u"twice" || args.size() != 1) return kDispUnknownName;
    result = Variant::I4(args[0].i4() * 2);
    return hresult::kOk;
  }
};

TEST_F(DialogTest, GetComHandsOutProgramObjectsTheyCallSynchronously) {
  // Registered in capitals while the page asks in small letters, so the test also covers that the
  // lookup ignores case.
  constexpr std::u16string_view kClass = u"{6B1E2A5C-0D3F-4E8A-9C71-2F4B5D6E7A80}";
  ASSERT_TRUE(
      ScriptClassRegistry::Instance().Register(kClass, [] { return std::make_shared<Doubler>(); }));
  Open(Params(u"getcom-test"));
  Exec(
      u"var o = external.getCom('{6b1e2a5c-0d3f-4e8a-9c71-2f4b5d6e7a80}');"
      u"window.doubled = o.twice(21);"
      u"try { o.other(); window.other = 'answered'; } catch (e) { window.other = 'threw'; }"
      u"window.none = external.getCom('{00000000-0000-0000-0000-000000000001}');");
  EXPECT_EQ(Get(u"doubled"), Variant::I4(42));
  EXPECT_EQ(Get(u"other"), Variant::BStr(u"threw"));
  // An unknown class gives the page null and no exception; a throw would have stopped the script
  // before it set the variable.
  EXPECT_EQ(Get(u"none"), Variant::Null());
  // The registry is shared by the whole process, so the class would otherwise still be there for
  // later tests.
  ScriptClassRegistry::Instance().Unregister(kClass);
}

TEST_F(DialogTest, DestroyingWithATaskInFlightLetsItsCallbackEnd) {
  Open(Params(u"inflight-test"));
  Exec(u"external.asyncallc(function (r) { window.late = r; }, 'blocked');");
  // The command must be inside its wait before the dialog goes; otherwise the task might not have
  // started and nothing would be in flight.
  ASSERT_TRUE(WaitFor([&] { return Commands().size() == 1; }));
  // The program is ending: the quit request is pending while the dialog
  // goes, and the task's callback still has to be carried to this thread.
  Platform::MessageLoop::Current().PostQuit(0);
  // Released from a second thread, because this one is about to be busy in DestroyBSDialog(),
  // which waits for the task. The callback can thus end while the destruction is under way.
  std::thread releaser([&] { release_.set_value(); });
  DestroyBSDialog(dialog_);
  dialog_ = nullptr;
  releaser.join();
  // The quit posted before the destruction is still there with its code 0: waiting for the task
  // must not use it up.
  EXPECT_EQ(Platform::MessageLoop::Current().Run(), 0);
}

TEST_F(DialogTest, NetworkPageGetsNoExternalAndItsForgedCallsAreRefused) {
  OpenDataPage(
      u"network-test",
      u"window.hasExternal = typeof window.external === 'object' && 'callc' in window.external;"
      u"try { var r = new XMLHttpRequest(); r.open('POST', 'res:///__vlm__/call', false);"
      u"  r.send(JSON.stringify({m: 'callc', a: ['forged']})); window.xhr = 'answered ' + r.status;"
      u"} catch (e) { window.xhr = 'refused'; }"
      u"try { window.webkit.messageHandlers.vlmbridge.postMessage("
      u"  JSON.stringify({m: 'asyncallc', a: [null, 'forged']})); } catch (e) {}"
      u"try { window.webkit.messageHandlers.vlmwindow.postMessage("
      u"  JSON.stringify({e: 'click', id: 'ui_minimize'})); } catch (e) {}");
  // A browser may offer a window.external of its own, so the script looks for "callc" in it and
  // not just for the object.
  EXPECT_EQ(Get(u"hasExternal"), Variant::Bool(false));
  EXPECT_EQ(Get(u"xhr"), Variant::BStr(u"refused"));
  // The window's element events are the program's page's: a foreign page's
  // are not honoured.
  const auto window = WindowNamed("network-test", /*only_visible=*/false);
  ASSERT_NE(window, 0u);
  // Posted messages are handled later, so a forged click on "ui_minimize" gets time to act before
  // the window is looked at. The window was searched for with hidden ones included, so an
  // iconified one is found and fails the check below.
  PumpFor(kQuietPeriod);
  EXPECT_FALSE(Testing::XInput(display_->name()).IsIconified(window));
  // Destroying the dialog waits for every task its page started.
  DestroyBSDialog(dialog_);
  dialog_ = nullptr;
  // Read only after the destruction, when a forged task that had been queued would have left its
  // record.
  EXPECT_TRUE(Commands().empty());
}

// A page without the bridge: native calls still reach it (the first one
// brings the page-call function along), even where the page took that
// function's global name for a value of its own.
TEST_F(DialogTest, PageWithoutTheBridgeTakesEveryKindOfPageCall) {
  OpenDataPage(
      u"plain-page-test",
      u"var __vlmPageCall = 'its own value';"
      u"function twice(n) { return 2 * n; }"
      u"function Counter() { this.total = 0; this.add = function (k) { return this.total += k; }; }"
      u"function keep(f) { window.kept = f; return typeof f; }");
  // Checked before the first native function call and so before anything could have replaced the
  // page's value; the calls below must then work despite it.
  EXPECT_EQ(Get(u"__vlmPageCall"), Variant::BStr(u"its own value"));
  Variant answer;
  ASSERT_EQ(dialog_->CallScript(u"twice", std::vector<Variant>{Variant::I4(21)}, &answer),
            hresult::kOk);
  EXPECT_EQ(answer, Variant::I4(42));
  ASSERT_EQ(dialog_->SetScriptVariable(u"marker", Variant::BStr(u"set")), hresult::kOk);
  EXPECT_EQ(Get(u"marker"), Variant::BStr(u"set"));
  Exec(u"window.executed = twice(marker.length);");
  // The marker is "set", three letters, and twice(3) is 6: the script sees both the page's
  // function and the variable set from here.
  EXPECT_EQ(Get(u"executed"), Variant::I4(6));
  ScriptObjectRef counter;
  Variant total;
  // The function passed in is called with the new object as part of the creation. Here it adds 5,
  // and the later call adds 4; a total of 9 shows that both reached the same object.
  ASSERT_EQ(dialog_->CreateScriptObject(u"Counter", counter,
                                        [&](const ScriptObjectRef& object) {
                                          return object->Invoke(
                                              u"add", std::vector<Variant>{Variant::I4(5)}, total);
                                        }),
            hresult::kOk);
  ASSERT_NE(counter, nullptr);
  ASSERT_EQ(counter->Invoke(u"add", std::vector<Variant>{Variant::I4(4)}, total), hresult::kOk);
  EXPECT_EQ(total, Variant::I4(9));
  // A page object handed back to the page is the same object there.
  ASSERT_EQ(dialog_->CallScript(u"keep", std::vector<Variant>{Variant::Dispatch(counter)}, &answer),
            hresult::kOk);
  EXPECT_EQ(answer, Variant::BStr(u"object"));
  Exec(u"window.keptTotal = kept.total;");
  EXPECT_EQ(Get(u"keptTotal"), Variant::I4(9));
  // A name the page does not define gives its own code, distinct from the success of the calls
  // above.
  EXPECT_EQ(dialog_->CallScript(u"missing", {}, &answer), kDispUnknownName);
}

// What a frame tries, whatever its origin: a queued call through the script
// message handler, a synchronous call and a fetch through the res: scheme,
// and the window's element events. It reports what it saw to the page.
constexpr std::string_view kFrameProbe = R"JS(
(function () {
  var report = {};
  var handlers = window.webkit && window.webkit.messageHandlers;
  try {
    handlers.vlmbridge.postMessage(JSON.stringify({m: 'asyncallc', a: [null, 'echo', 'forged-message']}));
    handlers.vlmwindow.postMessage(JSON.stringify({e: 'click', id: 'ui_minimize'}));
    handlers.vlmwindow.postMessage(JSON.stringify({e: 'click', id: 'ui_close'}));
    report.message = 'posted';
  } catch (e) { report.message = 'no handler'; }
  var body = JSON.stringify({m: 'callc', a: ['echo', 'answer-of-sync']});
  try {
    var request = new XMLHttpRequest();
    request.open('POST', 'res:///__vlm__/call', false);
    request.send(body);
    report.sync = request.status + ' ' + request.responseText;
  } catch (e) { report.sync = 'refused'; }
  function done() { parent.postMessage(JSON.stringify(report), '*'); }
  try {
    fetch('res:///__vlm__/call', {method: 'POST', body: body.replace('sync', 'fetch')})
      .then(function (r) { return r.text().then(function (t) { report.fetch = r.status + ' ' + t; }); },
            function () { report.fetch = 'refused'; })
      .then(done);
  } catch (e) { report.fetch = 'refused'; done(); }
})();
)JS";

TEST_F(DialogTest, FramesInsideTheTrustedPageReachNoCommandAndGetNoAnswer) {
  Open(Params(u"frames-test"));
  // dump() below turns this text into a JavaScript string literal, with its line breaks and quotes
  // escaped, so the probe can be placed in the script as it is.
  const std::string probe = "<script>" + std::string(kFrameProbe) + "</script>";
  // A data: frame (an origin of its own) and a frame of the page's own
  // origin holding a foreign document.
  Exec(
      Utf8ToUtf16("window.reports = [];"
                  "window.addEventListener('message', function (e) { reports.push(e.data); });"
                  "var data = document.createElement('iframe');"
                  "data.src = 'data:text/html,' + encodeURIComponent(" +
                  nlohmann::json(probe).dump() +
                  ");"
                  "document.body.appendChild(data);"
                  "var same = document.createElement('iframe');"
                  "same.srcdoc = " +
                  nlohmann::json(probe).dump() +
                  ";"
                  "document.body.appendChild(same);"));
  // Each frame reports once, so two reports mean both are done. The length is copied to a global
  // variable in each round because Get() reads variables by name.
  ASSERT_TRUE(WaitFor([&] {
    Exec(u"window.reportCount = reports.length;");
    return Get(u"reportCount") == Variant::I4(2);
  }));
  Exec(u"window.allReports = reports.join('\\n');");
  const std::string reports = Get(u"allReports").BStrUtf8();
  // The synchronous try would be answered with "answer-of-sync" and the fetch with
  // "answer-of-fetch", so the common beginning catches either.
  EXPECT_EQ(reports.find("answer-of"), std::string::npos) << reports;
  PumpFor(kQuietPeriod);
  // The queued tries have no answer to look for, so the command list is checked, after a quiet
  // period. The names are only read if the check fails, when the list has at least one entry.
  EXPECT_TRUE(Commands().empty()) << CommandNames().front();
  const auto window = WindowNamed("frames-test");
  ASSERT_NE(window, 0u);
  EXPECT_FALSE(Testing::XInput(display_->name()).IsIconified(window));
  // The page's own bridge still works.
  Exec(u"window.own = external.callc('echo', 'own');");
  // Shows that the checks above did not pass merely because the bridge was dead.
  EXPECT_EQ(Get(u"own"), Variant::BStr(u"own"));
}

TEST_F(DialogTest, CallbackHeldBackByASynchronousCallRunsRightAfterItBeforeTheNextCommand) {
  Open(Params(u"held-test"));
  // Both commands are queued, and "first" runs, before the page blocks in
  // "nested"; "first" ends there, so its callback can only run when
  // "nested" has returned, and "second" must wait for that callback.
  Exec(
      u"external.asyncallc(function () { external.callc('note', 'callback of first'); }, 'first');"
      u"external.asyncallc(function () { external.callc('note', 'callback of second'); }, "
      u"'second');");
  // Makes sure "first" is already waiting for its release, which "nested" gives. Otherwise its
  // callback might not be the one held back.
  ASSERT_TRUE(WaitFor([&] { return Started("first"); }));
  Exec(u"external.callc('nested');");
  // The result is dropped on purpose: if a record is missing, the comparison below fails and
  // prints the list that was seen.
  WaitFor([&] { return Commands().size() == 6; });
  // "nested" releases "first" and pumps for the quiet period, yet neither the callback nor
  // "second" may come before "nested-end". Then the callback runs and leaves its note, and only
  // after it "second" starts.
  EXPECT_EQ(CommandNames(),
            (std::vector<std::string>{"first", "nested", "nested-end", "note:callback of first",
                                      "second", "note:callback of second"}));
}

TEST_F(DialogTest, PressAndReleaseTogetherOnTheTitleStartNoDrag) {
  Open(Params(u"tap-test"));
  const auto window = WindowNamed("tap-test");
  ASSERT_NE(window, 0u);
  Testing::XInput input(display_->name());
  const auto before = Geometry(window);
  ASSERT_TRUE(before);
  // A tap: the press and the release reach the window together.
  const int x = before->x + 400;
  // The middle of the title bar, which is 40 pixels high; 400 pixels to the right is well clear of
  // the "own" element.
  const int y = before->y + 20;
  ASSERT_TRUE(input.Click(x, y));
  // The page's count proves that the press arrived, so an unmoved window later is not due to a
  // lost click.
  ASSERT_TRUE(WaitFor([&] { return Get(u"downs") == Variant::I4(1); }));
  PumpFor(kQuietPeriod);
  for (int step = 1; step <= 5; ++step) {
    // Moves by 20 and 12 pixels five times, in all (100, 60), with no button held. A drag wrongly
    // started would carry the window along.
    ASSERT_TRUE(input.MouseMove(x + 20 * step, y + 12 * step));
    PumpFor(30ms);
  }
  PumpFor(kQuietPeriod);
  const auto after = Geometry(window);
  // A window left following the pointer is let go for the next tests.
  if (after != before) input.Click(x + 100, y + 60);
  EXPECT_EQ(after, before) << "the window follows the pointer with no button held";
}

// Accepts one connection and answers it only once the file named by the
// second argument exists; the port goes to the file named by the first.
constexpr const char* kHeldServer = R"PY(
import os, socket, sys, time
server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen(1)
with open(sys.argv[1] + '.part', 'w') as out:
    out.write(str(server.getsockname()[1]))
os.rename(sys.argv[1] + '.part', sys.argv[1])
connection, _ = server.accept()
while not os.path.exists(sys.argv[2]):
    time.sleep(0.01)
connection.recv(65536)
connection.sendall(b'HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n')
connection.close()
)PY";

TEST_F(DialogTest, WindowAppearsOnlyOnceThePageHasLoadedAndFitsIt) {
  Testing::TempDir scratch;
  const auto port_file = scratch / "port";
  const auto release_file = scratch / "release";
  Testing::SpawnOptions options;
  options.argv = {"python3", "-c", kHeldServer, port_file.string(), release_file.string()};
  options.silence_output = true;
  Testing::ChildProcess server = Testing::ChildProcess::Start(options);
  ASSERT_TRUE(server.started());
  // The server writes the port under another name and then renames the file, so once it exists it
  // holds the whole number.
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(port_file); }));
  // Must be assigned before the dialog is made, since the page is read from here. The picture
  // holds back the load event but not DOMContentLoaded, so "parsed" is set while "ready" has to
  // wait for the server.
  HeldPage() =
      "<!DOCTYPE html><html><head><style>body { margin: 0; } #wrap { width: 700px; height: "
      "400px; background: #36c; }</style></head><body><div id=\"wrap\"><img src=\"http://"
      "127.0.0.1:" +
      Testing::ReadFile(port_file) +
      "/held\"></div><script>document.addEventListener('DOMContentLoaded', function () { "
      "window.parsed = 1; }); window.addEventListener('load', function () { window.ready = 132; "
      "});</script></body></html>";

  DialogCreateParams params = Params(u"held-load-test");
  params.sizing_mode = kSizingFitPage;
  params.width = 0;
  params.height = 0;
  params.page_resource_id = 132;
  // Not through Open(), which waits for "ready": that cannot come before the release file is
  // written further down.
  dialog_ = CreateBSDialog(&params);
  ASSERT_NE(dialog_, nullptr);
  ASSERT_TRUE(WaitFor([&] { return Get(u"parsed") == Variant::I4(1); }));
  // The page is parsed but still loading: nothing is shown yet.
  Testing::XInput input(display_->name());
  PumpFor(kQuietPeriod);
  EXPECT_TRUE(input.FindWindowsByName("^held-load-test$", /*only_visible=*/true).empty())
      << "the window is on the screen before its page";

  // The server now answers 404. A picture that fails still counts as finished, so the load event
  // follows.
  Testing::WriteFile(release_file, "");
  ASSERT_TRUE(WaitFor([&] { return Get(u"ready") == Variant::I4(132); }));
  const auto window = WindowNamed("held-load-test");
  ASSERT_NE(window, 0u);
  // It appears at the page's size, centred.
  EXPECT_TRUE(WaitFor([&] {
    // The page is 700 by 400, which centred gives x = 290 and y = 312.
    return Geometry(window) == Testing::ScreenRect{(1280 - 700) / 2, (1024 - 400) / 2, 700, 400};
  }));
  server.Stop();
}

TEST_F(DialogTest, SamePageNavigationIsCancelledAndOthersProceed) {
  Open(Params(u"nav-test"));
  // A variable lives as long as its document, so finding 7 later proves that the page was not
  // loaded again.
  ASSERT_EQ(dialog_->SetScriptVariable(u"marker", Variant::I4(7)), hresult::kOk);
  Exec(u"document.getElementById('same').click();");
  Exec(u"location.href = 'RES:///129/';");
  Exec(u"location.reload();");
  // No event tells of a navigation that did not happen: give it time.
  PumpFor(500ms);
  EXPECT_EQ(Get(u"marker"), Variant::I4(7));
  Exec(u"document.getElementById('other').click();");
  // The counterpart: a link to another page of the program does go through, and the dialog's own
  // address follows it.
  ASSERT_TRUE(WaitFor([&] { return Get(u"ready") == Variant::I4(130); }));
  EXPECT_EQ(static_cast<CBSDialog*>(dialog_)->page_address(), "res:///130");
}

TEST_F(DialogTest, NewWindowRequestsOpenTheirAddressOutside) {
  Open(Params(u"blank-test"));
  ASSERT_EQ(dialog_->SetScriptVariable(u"marker", Variant::I4(7)), hresult::kOk);
  // A real click: a scripted one is no user gesture and opens nothing.
  const auto window = WindowNamed("blank-test");
  ASSERT_NE(window, 0u);
  const auto origin = Geometry(window);
  ASSERT_TRUE(origin);
  Exec(
      u"var r = document.getElementById('blank').getBoundingClientRect();"
      u"window.linkX = Math.round(r.left + r.width / 2); window.linkY = Math.round(r.top + "
      u"r.height / 2);");
  // The link's centre in page coordinates plus the window's corner gives the point on the screen.
  ASSERT_TRUE(Testing::XInput(display_->name())
                  .Click(origin->x + Get(u"linkX").i4(), origin->y + Get(u"linkY").i4()));
  ASSERT_TRUE(WaitFor([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_.front(), "http://127.0.0.1:65000/new");
  Exec(u"window.opened = window.open('http://127.0.0.1:65000/popup');");
  ASSERT_TRUE(WaitFor([&] { return opened_.size() == 2; }));
  EXPECT_EQ(opened_.back(), "http://127.0.0.1:65000/popup");
  // The page gets null from window.open(), as no window is made for it, and the two checks below
  // show that it stays where it was.
  EXPECT_EQ(Get(u"opened"), Variant::Null());
  EXPECT_EQ(Get(u"marker"), Variant::I4(7));
  EXPECT_EQ(Get(u"ready"), Variant::I4(129));
}

TEST_F(DialogTest, FitModeTakesThePageSizeAndFollowsItsChanges) {
  DialogCreateParams params = Params(u"fit-test");
  params.sizing_mode = kSizingFitPage;
  params.width = 0;
  params.height = 0;
  Open(params);
  const auto window = WindowNamed("fit-test");
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(WaitFor([&] {
    const auto rect = Geometry(window);
    return rect && rect->width == 830 && rect->height == 565;
  })) << Geometry(window).value_or(Testing::ScreenRect{}).width;
  Exec(
      u"document.getElementById('wrap').style.height = '400px';"
      u"document.getElementById('wrap').style.width = '700px';");
  EXPECT_TRUE(WaitFor([&] {
    const auto rect = Geometry(window);
    return rect && rect->width == 700 && rect->height == 400;
  }));
  // Only the width changes this time, so the height has to stay at the 400 taken before.
  Exec(u"document.getElementById('wrap').style.width = '640px';");
  EXPECT_TRUE(WaitFor([&] {
    const auto rect = Geometry(window);
    return rect && rect->width == 640 && rect->height == 400;
  }));
}

TEST_F(DialogTest, ResizeWindowClampsToTheMaxima) {
  DialogCreateParams params = Params(u"clamp-test");
  params.sizing_mode = kSizingFitPage;
  // In this mode the width and height are upper limits: the page is 830 by 565, so the window
  // stops at 600 by 500. The zeros in the test before this one set no limit.
  params.width = 600;
  params.height = 500;
  Open(params);
  const auto window = WindowNamed("clamp-test");
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(WaitFor([&] {
    const auto rect = Geometry(window);
    return rect && rect->width == 600 && rect->height == 500;
  }));
  // 1000 is cut to the limit of 600, while 300 is below 500 and is taken as it is. Clamping is no
  // failure, so the call still succeeds.
  EXPECT_EQ(dialog_->ResizeWindow(1000, 300), hresult::kOk);
  EXPECT_TRUE(WaitFor([&] {
    const auto rect = Geometry(window);
    return rect && rect->width == 600 && rect->height == 300;
  }));
}

TEST_F(DialogTest, PageCallsDuringASynchronousCallRunRightAfterIt) {
  Open(Params(u"reenter-test"));
  // "afterCall" is read in the same script, right behind the call. The accepted mark(6) cannot run
  // before that script ends, so the type is still "undefined".
  Exec(u"window.r = external.callc('reenter'); window.afterCall = typeof window.marked;");
  EXPECT_EQ(reentered_with_result_, kPagePending);
  EXPECT_EQ(reentered_without_result_, hresult::kOk);
  EXPECT_EQ(Get(u"r"), Variant::Bool(true));
  EXPECT_EQ(Get(u"afterCall"), Variant::BStr(u"undefined"));
  // 6 and not 5: the call that asked for a result was refused and did not run later either.
  ASSERT_TRUE(WaitFor([&] { return Get(u"marked") == Variant::I4(6); }));
}

TEST_F(DialogTest, PageOperationsFromAWorkerThread) {
  Open(Params(u"worker-test"));
  // Polled by this thread while the worker runs, so it is atomic. The plain results are read only
  // after join(), which makes the worker's writes visible here.
  std::atomic<bool> done = false;
  Variant sum;
  Variant kind;
  HResult call = hresult::kFail;
  HResult missing = hresult::kOk;
  HResult thrown = hresult::kOk;
  HResult created = hresult::kFail;
  std::thread worker([&] {
    call = dialog_->CallScript(u"add", std::vector<Variant>{Variant::I4(2), Variant::I4(3)}, &sum);
    missing = dialog_->CallScript(u"noSuchFunction", {}, nullptr);
    thrown = dialog_->CallScript(u"thrower", {}, nullptr);
    ScriptObjectRef thing;
    // "kind" is a property and not a function: Invoke() without arguments answers its value.
    created = dialog_->CreateScriptObject(u"Thing", thing, [&](const ScriptObjectRef& object) {
      return object->Invoke(u"kind", {}, kind);
    });
    done = true;
  });
  // The worker's calls need the UI thread to reach the page, so the loop is pumped first; joining
  // at once would leave both threads waiting for each other.
  const bool finished = WaitFor([&] { return done.load(); });
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(call, hresult::kOk);
  EXPECT_EQ(sum, Variant::I4(5));
  // From a worker even a call without a result pointer waits for the outcome, so a missing
  // function is told here.
  EXPECT_EQ(missing, kDispUnknownName);
  EXPECT_TRUE(Failed(thrown));
  EXPECT_EQ(created, hresult::kOk);
  EXPECT_EQ(kind, Variant::BStr(u"thing"));
}

TEST_F(DialogTest, KeyFilterSwallowsBrowserKeysFromRealKeyPresses) {
  Open(Params(u"key-test"));
  ASSERT_EQ(dialog_->SetScriptVariable(u"marker", Variant::I4(7)), hresult::kOk);
  const auto window = WindowNamed("key-test");
  ASSERT_NE(window, 0u);
  Testing::XInput input(display_->name());
  ASSERT_TRUE(input.KeyToWindow(window, {"F5", "Escape", "ctrl+p", "Return", "a"}));
  ASSERT_TRUE(WaitFor([&] {
    const Variant keys = Get(u"keys");
    // "a" is sent last, so once it has arrived the earlier keys have been dealt with. No other
    // name that could show up in the list holds "a,".
    return keys.BStrUtf8().find("a,") != std::string::npos;
  }));
  // "Control" is the modifier's own press, which the page may see, but the "p" after it is
  // swallowed, as are F5 and Escape.
  EXPECT_EQ(Get(u"keys"), Variant::BStr(u"Control,Enter,a,"));
  EXPECT_EQ(Get(u"marker"), Variant::I4(7)) << "F5 reloaded the page";
  EXPECT_EQ(OpenDialogList().size(), 1u) << "Esc or Enter closed the window";
  EXPECT_TRUE(input.IsViewable(window));
}

TEST_F(DialogTest, ContextMenuShowsOnlyOverSelectedText) {
  Open(Params(u"menu-test"));
  const auto window = WindowNamed("menu-test");
  ASSERT_NE(window, 0u);
  const auto origin = Geometry(window);
  ASSERT_TRUE(origin);
  Exec(
      u"var r = document.getElementById('text').getBoundingClientRect();"
      u"window.textX = Math.round(r.left + 20); window.textY = Math.round(r.top + r.height / 2);");
  const int x = origin->x + Get(u"textX").i4();
  const int y = origin->y + Get(u"textY").i4();
  Testing::XInput input(display_->name());
  // Compares only the end, as "keys" grows through the test. The length is tested first because
  // the unsigned subtraction would wrap for a shorter text.
  const auto keys_end_with = [&](const std::string& tail) {
    const std::string keys = Get(u"keys").BStrUtf8();
    return keys.size() >= tail.size() &&
           keys.compare(keys.size() - tail.size(), tail.size(), tail) == 0;
  };
  // No selection: no menu, so the next key reaches the page.
  ASSERT_TRUE(input.Click(x, y, 3));
  ASSERT_TRUE(input.KeyToWindow(window, {"a"}));
  ASSERT_TRUE(WaitFor([&] { return keys_end_with("a,"); }));
  // Over selected text a menu opens and takes the keys until it closes.
  Exec(u"getSelection().selectAllChildren(document.getElementById('text'));");
  ASSERT_TRUE(input.Click(x, y, 3));
  PumpFor(500ms);  // the menu opening has no event the test can await
  // Sent without naming a window, so that it goes to the open menu. Escape then closes the menu,
  // and "c" reaches the page again.
  ASSERT_TRUE(input.Key({"b"}));
  PumpFor(200ms);
  ASSERT_TRUE(input.Key({"Escape"}));
  PumpFor(200ms);
  ASSERT_TRUE(input.KeyToWindow(window, {"c"}));
  ASSERT_TRUE(WaitFor([&] { return keys_end_with("c,"); }));
  // The missing "b" is the proof that a menu was open; the missing Escape would prove nothing, as
  // the key filter keeps it from the page anyway.
  EXPECT_EQ(Get(u"keys"), Variant::BStr(u"a,c,"));
}

TEST_F(DialogTest, WindowButtonsActAndSendTheNotice) {
  Open(Params(u"buttons-test"));
  const auto window = WindowNamed("buttons-test");
  ASSERT_NE(window, 0u);
  Exec(
      u"document.getElementById('ui_close').click();"
      u"document.getElementById('ui_minimize').click();");
  // Both buttons send "ui_notify" with their id as the first argument, in the order of the clicks.
  ASSERT_TRUE(WaitFor([&] { return Commands().size() == 2; }));
  const auto commands = Commands();
  EXPECT_EQ(commands[0].command, "ui_notify");
  EXPECT_EQ(commands[0].args[0], Variant::BStr(u"ui_close"));
  EXPECT_EQ(commands[1].args[0], Variant::BStr(u"ui_minimize"));
  EXPECT_EQ(OpenDialogList().size(), 1u) << "ui_close does nothing";
  Testing::XInput input(display_->name());
  EXPECT_TRUE(WaitFor([&] { return input.IsIconified(window); }));
  // The same through the window handle, as the "minimize" command does.
  EXPECT_TRUE(SetDialogWindowState(dialog_->GetWindowHandle(), WindowState::kRestored));
  EXPECT_TRUE(WaitFor([&] { return !input.IsIconified(window); }));
  // A handle of 0 belongs to no dialog and is answered with false.
  EXPECT_FALSE(SetDialogWindowState(0, WindowState::kMinimized));
}

TEST_F(DialogTest, MenuButtonShowsThePopupMenuAndReportsTheChoice) {
  const PopupMenu menu{{{101, u"关于"}, {102, u"Second"}}};
  DialogCreateParams params = Params(u"popup-test");
  params.menu = &menu;
  Open(params);
  const auto window = WindowNamed("popup-test");
  ASSERT_NE(window, 0u);
  const auto origin = Geometry(window);
  ASSERT_TRUE(origin);
  Exec(
      u"var r = document.getElementById('ui_menu').getBoundingClientRect();"
      u"window.menuX = Math.round(r.left + r.width / 2); window.menuY = Math.round(r.top + "
      u"r.height / 2);");
  Testing::XInput input(display_->name());
  ASSERT_TRUE(input.Click(origin->x + Get(u"menuX").i4(), origin->y + Get(u"menuY").i4()));
  ASSERT_TRUE(WaitFor([&] { return Commands().size() == 1; }));
  EXPECT_EQ(Commands()[0].args[0], Variant::BStr(u"ui_menu"));
  PumpFor(300ms);  // the menu's mapping has no event the test can await
  // The first Down selects entry 101 and the second one 102, which Return then picks; the number
  // comes back as the notice's value.
  ASSERT_TRUE(input.Key({"Down", "Down", "Return"}));
  ASSERT_TRUE(WaitFor([&] { return !notices_.empty(); }));
  EXPECT_EQ(notices_[0].message, kNoticeCommand);
  EXPECT_EQ(notices_[0].value, 102);
}

TEST_F(DialogTest, TitlePressMovesTheWindowUnlessOnAnElementWithItsOwnId) {
  Open(Params(u"drag-test"));
  const auto window = WindowNamed("drag-test");
  ASSERT_NE(window, 0u);
  Testing::XInput input(display_->name());
  const auto before = Geometry(window);
  ASSERT_TRUE(before);
  // Presses at (x, y), waits until the page has seen it (the window has
  // then handled the title's notice), and drags by (100, 60).
  int presses = 0;
  // "downs" is never reset, so the presses are counted along: the first drag waits for 1, the
  // second for 2. The last of the five moves ends at (x + 100, y + 60), where the button is let
  // go.
  const auto drag = [&](int x, int y) {
    ASSERT_TRUE(input.ButtonDown(x, y));
    ++presses;
    ASSERT_TRUE(WaitFor([&] { return Get(u"downs") == Variant::I4(presses); }));
    for (int step = 1; step <= 5; ++step) {
      ASSERT_TRUE(input.MouseMove(x + 20 * step, y + 12 * step));
      PumpFor(30ms);
    }
    ASSERT_TRUE(input.ButtonUp(x + 100, y + 60));
  };
  Exec(
      u"var r = document.getElementById('own').getBoundingClientRect();"
      u"window.ownX = Math.round(r.left + r.width / 2); window.ownY = Math.round(r.top + 5);");
  // The press on "own" comes first, so the second drag can still start from the position measured
  // at the beginning.
  drag(before->x + Get(u"ownX").i4(), before->y + Get(u"ownY").i4());
  PumpFor(300ms);
  EXPECT_EQ(Geometry(window), before) << "a press on #own moved the window";
  drag(before->x + 400, before->y + 20);
  EXPECT_TRUE(WaitFor([&] {
    const auto now = Geometry(window);
    return now && now->x == before->x + 100 && now->y == before->y + 60;
  })) << Geometry(window).value_or(Testing::ScreenRect{}).x
      << " from " << before->x;
}

TEST_F(DialogTest, AltF4ClosesTheWindowAndPostsTheQuit) {
  Open(Params(u"close-test"));
  const auto window = WindowNamed("close-test");
  ASSERT_NE(window, 0u);
  Testing::XInput input(display_->name());
  // Under load a key can be lost on its way through the window manager: sent
  // again while the window stays open.
  ASSERT_TRUE(WaitFor([&] {
    // Looked at first in each round, so no key is sent once the window is gone. A round waits up
    // to a second inside the outer limit of ten, which leaves room for about ten tries.
    if (OpenDialogList().empty()) return true;
    input.KeyToWindow(window, {"alt+F4"});
    return WaitFor([&] { return OpenDialogList().empty(); }, 1000ms);
  }));
  // Exactly one notice, even if the key had to be sent several times.
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].message, kNoticeClose);
  // The quit request is pending: pumping stops at once.
  EXPECT_FALSE(Platform::MessageLoop::Current().PumpUntil(std::chrono::steady_clock::now() + 1s));
  // Takes the pending quit, with code 0, so TearDown() finds no such request left from the
  // closing.
  EXPECT_EQ(Platform::MessageLoop::Current().Run(), 0);
}

TEST_F(DialogTest, AssistantNotifyReachesTheMessageCallbackOnTheUiThread) {
  Open(Params(u"notify-test"));
  // Joined before anything is pumped, so the call must only queue its notice: if it waited for the
  // UI thread, the join would never end. The callback then runs during the wait below.
  std::thread worker([&] { PostAssistantNotify(*dialog_, 3, 4); });
  worker.join();
  ASSERT_TRUE(WaitFor([&] { return !notices_.empty(); }));
  EXPECT_EQ(notices_[0].message, kNoticeAssistantNotify);
  EXPECT_EQ(notices_[0].word, 3u);
  EXPECT_EQ(notices_[0].value, 4);
}

}  // namespace
}  // namespace Zerapet::UI
