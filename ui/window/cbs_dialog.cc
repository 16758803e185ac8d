/*
 * Runs a window whose content is a web page and carries calls both ways between the page and
 * native code. Page calls arrive as scheme requests or script messages, are checked against the
 * key, decoded, and passed to external_ or a stored native object. Native calls go through
 * RunPageOperation, which evaluates at once or, while sync_depth_ says the page is blocked, queues
 * the script for FlushDeferredScripts. Posted work that touches the dialog holds a weak pointer to
 * alive_ and does nothing once that is gone. The destructor depends on this and on its order of
 * steps.
 */
#include "ui/window/cbs_dialog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "common/utf.h"
#include "probes/launch.h"
#include "ui/script_errors.h"
#include "ui/value_marshalling.h"
#include "ui/window/bridge_request.h"
#include "ui/window/key_filter.h"
#include "ui/window/open_dialog_list.h"
#include "ui/window/page_address.h"
#include "ui/window/page_ready_watch.h"
#include "ui/window/resource_path.h"
#ifdef VLM_HAVE_PROGRAM_RESOURCES
#include "ui/program_resources.h"
#endif

namespace Zerapet::UI {

using nlohmann::json;

namespace {

// DISP_E_EXCEPTION: the page function threw.
constexpr HResult kDispException = static_cast<HResult>(0x80020009u);
constexpr int kFramedCaptionHeight = 28;   // measured height grows by this without scroll bars
constexpr int kFramedScrolledHeight = 20;  // and by this with them

// One opener for the whole process, made on first use, so it can be replaced or called without
// regard to the order in which static objects start.
NewWindowOpener& Opener() {
  static NewWindowOpener opener = [](std::u16string_view url) { System::OpenUrlInIE(url); };
  return opener;
}

// Text from pages and callers may hold bytes that are not valid UTF-8; they are replaced, because
// the default would throw.
std::string Dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Failed calls get status 200 too. The failure travels as "x" in the body, which the page's sync
// function reads and throws as an Error.
Platform::SchemeResponse JsonAnswer(const json& answer) {
  return Platform::SchemeResponse{200, "application/json", Dump(answer)};
}

constexpr Platform::SchemeResponse kNotFound{404, {}, {}};

}  // namespace

// A page function or object handed to native code: the page keeps it in its
// table by id; releasing the proxy drops the table entry.
class PageObject final : public IScriptObject {
 public:
  // The dialog is held by a bare pointer, which may be followed only on the UI thread and after
  // alive_ has been checked. The loop is held separately, so that a proxy outliving its dialog can
  // still post its release without touching the dialog.
  PageObject(CBSDialog& dialog, long long id)
      : dialog_(&dialog), alive_(dialog.alive_), loop_(dialog.loop_), id_(id) {}

  // The posted function copies the members, since this proxy no longer exists when it runs.
  ~PageObject() override {
    // Any thread: the release runs on the UI thread, after calls already
    // queued there.
    loop_->Post([dialog = dialog_, alive = alive_, id = id_] {
      if (!alive.expired()) dialog->ReleasePageObject(id);
    });
  }

  // `name` empty: the object itself as a function. Otherwise its member:
  // called when it is a function, read with no arguments, written with one.
  // Called for another thread (a task invoking its callback), a call the
  // page cannot take now (it is blocked in a synchronous call) is waited for
  // until it has run: that thread goes on only after the page function has
  // returned, as the queue's order needs.
  HResult Invoke(std::u16string_view name, std::span<const Variant> args,
                 Variant& result) override {
    HResult answer = hresult::kFail;
    std::future<void> ran_later;
    // The UI thread must not wait here, because it is the one that has to run the queued call. On
    // that thread the future goes to the slot held_back_slot() gives.
    const bool may_wait = !loop_->BelongsToCurrentThread();
    loop_->Send([&] {
      if (alive_.expired()) {
        answer = hresult::kUnexpected;
        return;
      }
      // With wants_answer false, a call that has to be queued returns kOk and leaves the result
      // untouched, where it would otherwise return kPagePending.
      answer = dialog_->RunPageOperation(PageOperation::kInvoke, name, id_, args, &result,
                                         /*wants_answer=*/false,
                                         may_wait ? &ran_later : dialog_->held_back_slot());
    });
    // The future is valid only if the call was queued. Waiting happens after Send has returned, so
    // the UI thread is free to run the queue. When OnDestroyed clears the queue the promise is
    // destroyed, which also makes the future ready, and wait() does not throw for that.
    if (ran_later.valid()) ran_later.wait();
    return answer;
  }

  // Ids count per page table, so id 3 of one dialog may name something else in another.
  // EncodeArguments asks this before it sends an id back to a page.
  bool BelongsTo(const CBSDialog& dialog) const { return dialog_ == &dialog; }
  long long id() const { return id_; }

 private:
  CBSDialog* dialog_;
  std::weak_ptr<int> alive_;
  Platform::MessageLoop* loop_;
  long long id_;
};

// An empty opener is accepted; OnNewWindow then drops the address.
void SetNewWindowOpener(NewWindowOpener opener) { Opener() = std::move(opener); }

void EnableWebAutomation(bool enabled) { Platform::WebViewWindow::EnableAutomation(enabled); }

void PostAssistantNotify(IBSDialog& dialog, std::uintptr_t word, std::intptr_t value) {
  auto* browser = dynamic_cast<CBSDialog*>(&dialog);
  if (browser != nullptr) browser->PostNotice(kNoticeAssistantNotify, word, value);
}

// Must run on the UI thread, as it takes the current loop for all later posts. The given width and
// height serve twice, as the first window size and as the limits in ResizeWindow: a dialog made
// with width 800 starts at 800 and is never resized beyond it. Zero or less sets no limit.
CBSDialog::CBSDialog(const DialogCreateParams& params)
    : loop_(&Platform::MessageLoop::Current()),
      command_callback_(params.command_callback),
      message_callback_(params.message_callback),
      menu_callback_(params.menu_callback),
      menu_(params.menu),
      resources_(params.resource_module),
      max_width_(params.width),
      max_height_(params.height),
      sizing_mode_(params.sizing_mode),
      framed_(params.framed) {
  SetUiLoop(loop_);
  // Made before the window, so it exists by the time a page can call in.
  external_ = std::make_unique<ExternalObject>(*this, command_callback_);

  Platform::WebViewWindowOptions options;
  if (params.title) options.title = Utf16ToUtf8(*params.title);
  options.owner = params.parent;
  options.decorated = params.framed;
  options.resizable = params.sizing_mode == kSizingResizable;
  // The window gets 0 for a negative size, while max_width_ keeps the value as given and reads it
  // as no limit.
  options.width = std::max(params.width, 0);
  options.height = std::max(params.height, 0);

  Platform::WebViewWindowEvents events;
  // These callbacks hold a bare pointer to the dialog and no alive_ check, so the window must not
  // outlive it. The destructor therefore resets window_ itself, while the other members still
  // exist.
  events.on_navigation = [this](const Platform::NavigationRequest& r) { return OnNavigation(r); };
  events.on_new_window = [this](const std::string& uri) { OnNewWindow(uri); };
  events.on_load_finished = [this](const std::string& uri) { OnLoadFinished(uri); };
  events.on_key_down = [](const Platform::KeyPress& press) { return IsSwallowedKey(press); };
  events.on_context_menu = [](bool over_selection) { return over_selection; };
  events.on_close_request = [this] { OnCloseRequest(); };
  events.on_destroyed = [this] { OnDestroyed(); };
  events.on_script_message = [this](const std::string& handler, const std::string& message) {
    if (handler == kBridgeMessageHandler) OnBridgeMessage(message);
    if (handler == kWindowMessageHandler) OnWindowMessage(message);
    if (handler == kPageReadyHandler) OnPageReady();
  };
  events.on_scheme_request = [this](const Platform::SchemeRequest& request) {
    return OnSchemeRequest(request);
  };
  window_ = Platform::WebViewWindow::Create(options, std::move(events));
  if (!window_) return;
  // Kept as a value, so GetWindowHandle still gives it after the window is destroyed and
  // SetDialogWindowState can compare it.
  window_handle_ = window_->NativeHandle();

  // Handlers come before the scripts and both before LoadUri. The bridge script looks up its
  // handler once, when it starts, so a handler added after that would not be found, and a script
  // added after loading would miss the first document.
  window_->AddScriptMessageHandler(std::string(kBridgeMessageHandler));
  window_->AddScriptMessageHandler(std::string(kWindowMessageHandler));
  window_->AddUserScript(BridgeScript(bridge_key_), {"res:///*", "file:///*"});
  window_->AddUserScript(ElementEventsScript(bridge_key_), {"res:///*", "file:///*"});
  InstallPageReadyWatch(*window_);
  if (params.icon) window_->SetIcon(*params.icon);
  // The window is shown once its first document has loaded (OnLoadFinished),
  // at the page's size and in its place, not as an empty frame before.

  std::string address;
  if (params.page_resource_id != 0) {
    address = "res:///" + std::to_string(params.page_resource_id);
  } else if (!params.page_resource_name.empty()) {
    address = "res:///" + Utf16ToUtf8(params.page_resource_name);
  } else {
    address = Utf16ToUtf8(params.page_address);
    if (!address.empty() && address.front() == '/') address = "file://" + address;
  }
  if (!address.empty()) window_->LoadUri(address);
}

// The window goes first, because its end clears the held-back page calls. A task still waiting for
// one of them in PageObject::Invoke is then let go, where WaitForTasks would otherwise wait for it
// without end.
CBSDialog::~CBSDialog() {
  DestroyWindow();
  // Tasks of the page may still be carrying callbacks over to this (UI)
  // thread: keep taking them, even with a quit request pending, while
  // waiting for the tasks to end. The waiter's last post wakes the loop.
  std::atomic<bool> tasks_done = false;
  // The waiting is done on another thread so that this one can go on serving the loop; a task
  // blocked in Send needs it. The thread uses tasks_done by reference, so it must be joined before
  // this function is left.
  std::thread waiter([this, &tasks_done] {
    external_->WaitForTasks();
    // Set before the post. The other way round, the loop could wake, still read false and go back
    // to sleep with nothing left to wake it.
    tasks_done = true;
    loop_->Post([] {});
  });
  while (!tasks_done) Platform::WebViewWindow::IterateMainContext();
  waiter.join();
  external_.reset();
  // From here on work posted earlier finds its weak pointer expired and does nothing. This comes
  // before window_ goes, since such work would use the window.
  alive_.reset();
  window_.reset();
}

WindowHandle CBSDialog::GetWindowHandle() { return window_handle_; }

void CBSDialog::SetWindowState(WindowState state) {
  if (!window_ || window_->IsDestroyed()) return;
  switch (state) {
    case WindowState::kMinimized:
      window_->Minimize();
      break;
    case WindowState::kMaximized:
      window_->Maximize();
      break;
    case WindowState::kRestored:
      window_->Restore();
      break;
  }
}

// A handle of 0 matches no dialog. True means that the dialog was found, not that its state
// changed: SetWindowState silently does nothing once the window is destroyed.
bool SetDialogWindowState(WindowHandle window, WindowState state) {
  for (IBSDialog* dialog : OpenDialogList()) {
    auto* browser = dynamic_cast<CBSDialog*>(dialog);
    if (browser != nullptr && window != 0 && browser->GetWindowHandle() == window) {
      browser->SetWindowState(state);
      return true;
    }
  }
  return false;
}

// May be called repeatedly: a close request, DestroyBSDialog and the destructor can all come here
// for the same window.
void CBSDialog::DestroyWindow() {
  if (window_ && !window_->IsDestroyed()) window_->Destroy();
}

// Returns before the callback has run. The callback is looked up when the notice is delivered, and
// a notice for a dialog that has ended is dropped.
void CBSDialog::PostNotice(std::uint32_t message, std::uintptr_t word, std::intptr_t value) {
  loop_->Post([this, alive = std::weak_ptr<int>(alive_), message, word, value] {
    if (!alive.expired() && message_callback_) message_callback_(*this, message, word, value);
  });
}

// ---------------------------------------------------------------------------
// Sizing

HResult CBSDialog::ResizeWindow(std::int32_t width, std::int32_t height) {
  if (!window_ || window_->IsDestroyed()) return HResultFromWin32(Win32Error{1400});
  // Zero or less means taking that dimension from the page, each on its own: ResizeWindow(400, 0)
  // keeps the width of 400 and measures the height.
  if (width <= 0 || height <= 0) {
    if (sync_depth_ > 0) {
      // The page cannot be measured now; measure once the call returns.
      loop_->Post([this, alive = std::weak_ptr<int>(alive_), width, height] {
        // The repeated call makes the same test, so it posts itself again if the page is blocked
        // once more by then.
        if (!alive.expired()) ResizeWindow(width, height);
      });
      return kPagePending;
    }
    // Queued page calls may change the layout, so they are sent before the page is measured.
    FlushDeferredScripts();
    const Platform::ScriptResult measured = EvaluatePageCall(PageOperation::kMeasure, "", 0, "[]");
    if (!measured.ok) return hresult::kFail;
    // Parsing with exceptions off gives a discarded value for bad text, which then fails the
    // is_object test.
    const json answer = json::parse(measured.value, nullptr, false);
    if (!answer.is_object() || !answer.contains("m")) return hresult::kFail;
    const json& size = answer["m"];
    // The page sends width, height and whether it scrolls. A margin it cannot read as a number
    // turns the sum into null in the JSON, which fails the integer test instead of giving a wrong
    // size.
    if (!size.is_array() || size.size() != 3 || !size[0].is_number_integer() ||
        !size[1].is_number_integer() || !size[2].is_boolean()) {
      return hresult::kFail;
    }
    if (width <= 0) width = size[0].get<std::int32_t>();
    if (height <= 0) {
      height = size[1].get<std::int32_t>();
      // In a framed window a page 300 high gives 328 without scroll bars and 320 with them. A
      // height given by the caller is not enlarged.
      if (framed_) height += size[2].get<bool>() ? kFramedScrolledHeight : kFramedCaptionHeight;
    }
  }
  // The limits come last, so the frame's share counts against them: a measured 328 with a limit of
  // 320 becomes 320. They apply to sizes given by the caller as well.
  if (max_width_ > 0 && width > max_width_) width = max_width_;
  if (max_height_ > 0 && height > max_height_) height = max_height_;
  return window_->Resize(width, height) ? hresult::kOk : hresult::kFail;
}

// ---------------------------------------------------------------------------
// Page calls

std::string CBSDialog::EncodeArguments(std::span<const Variant> args) {
  // Writes the same forms that the page's codec reads, one entry per argument, so positions are
  // kept.
  json list = json::array();
  for (const Variant& arg : args) {
    switch (arg.type()) {
      case VariantType::kNull:
        list.push_back(nullptr);
        break;
      case VariantType::kI4:
      case VariantType::kInt:
        list.push_back(arg.i4());
        break;
      case VariantType::kUI4:
        list.push_back(arg.ui4());
        break;
      case VariantType::kR8:
        list.push_back(arg.r8());
        break;
      case VariantType::kBStr:
        list.push_back(arg.BStrUtf8());
        break;
      case VariantType::kBool:
        list.push_back(arg.boolean());
        break;
      case VariantType::kDispatch: {
        const auto* page_object = dynamic_cast<const PageObject*>(arg.dispatch().get());
        // An object of this dialog's own page goes back by its id and arrives as the original. One
        // from another dialog's page crosses as a native object, so that calls on it go through
        // its own proxy.
        if (page_object != nullptr && page_object->BelongsTo(*this)) {
          list.push_back(json{{"$p", page_object->id()}});
        } else if (arg.dispatch()) {
          // A new id is given at each crossing, even for an object sent before. The table entry
          // holds a reference to the object, and AnswerBridgeCall finds it there when the page
          // calls a method on it.
          const long long id = next_native_id_++;
          native_objects_[id] = arg.dispatch();
          list.push_back(json{{"$o", id}});
        } else {
          list.push_back(nullptr);
        }
        break;
      }
      // These become undefined in the page, while kNull and an empty object reference become null.
      case VariantType::kEmpty:
      case VariantType::kError:
        list.push_back(json{{"$u", 1}});
        break;
    }
  }
  return Dump(list);
}

Variant CBSDialog::DecodeValue(const json& value) {
  if (value.is_object()) {
    // The page's encode gives a fresh id each time it hands over an object, even the same one
    // twice. One proxy thus owns one table entry and can drop it when it ends.
    if (value.contains("$p") && value["$p"].is_number_integer()) {
      return Variant::Dispatch(std::make_shared<PageObject>(*this, value["$p"].get<long long>()));
    }
    if (value.contains("$o") && value["$o"].is_number_integer()) {
      // An id that is not in the table decodes to an empty Variant, not an error.
      const auto found = native_objects_.find(value["$o"].get<long long>());
      return found != native_objects_.end() ? Variant::Dispatch(found->second) : Variant();
    }
    return {};  // {"$u":1}: undefined
  }
  return VariantFromPageValue(value);
}

// Sends the queued scripts in the order they were made. Each is taken out of the queue before it
// is evaluated, so a nested flush cannot send it twice.
void CBSDialog::FlushDeferredScripts() {
  while (!deferred_scripts_.empty() && window_) {
    DeferredScript deferred = std::move(deferred_scripts_.front());
    deferred_scripts_.pop_front();
    std::function<void(const Platform::ScriptResult&)> done;
    // The promise is shared because std::function needs a target that can be copied, and a promise
    // can only be moved. It is fulfilled whether or not the script succeeded: the waiter learns
    // that the call ran, not how it ended.
    if (deferred.ran) {
      done = [ran = std::move(deferred.ran)](const Platform::ScriptResult&) { ran->set_value(); };
    }
    window_->EvaluateScript(deferred.script, std::move(done));
  }
}

// The one way for named operations into the page. Arguments are encoded before the test for a
// blocked page, so a queued call carries the values from the time it was made. A result is filled
// in only when the page answers at once.
HResult CBSDialog::RunPageOperation(PageOperation operation, std::u16string_view name,
                                    long long target, std::span<const Variant> args,
                                    Variant* result, bool wants_answer,
                                    std::future<void>* ran_later) {
  if (!window_ || window_->IsDestroyed()) return hresult::kUnexpected;
  const std::string name_text = Utf16ToUtf8(name);
  const std::string args_json = EncodeArguments(args);
  // The queued text is the full script, not the short one, since nobody reads its answer and could
  // repeat the call in a document that lacks the page-call function.
  if (sync_depth_ > 0) {
    // The page is blocked in a synchronous call and cannot answer before it
    // returns; waiting here would wait for ever. Run it right after (the
    // synchronous call's end schedules the flush).
    DeferredScript deferred{PageCallScript(operation, name_text, target, args_json), nullptr};
    if (ran_later != nullptr && !wants_answer) {
      deferred.ran = std::make_shared<std::promise<void>>();
      *ran_later = deferred.ran->get_future();
    }
    deferred_scripts_.push_back(std::move(deferred));
    // Both answers mean that the call is queued and will be sent later; kPagePending adds that the
    // wanted result is not coming.
    return wants_answer ? kPagePending : hresult::kOk;
  }
  // Calls queued earlier go first, so a variable set while the page was blocked is there for the
  // call made now.
  FlushDeferredScripts();
  const Platform::ScriptResult outcome = EvaluatePageCall(operation, name_text, target, args_json);
  if (!outcome.ok) return hresult::kFail;
  const json answer = json::parse(outcome.value, nullptr, false);
  if (!answer.is_object()) return hresult::kFail;
  if (answer.contains("u")) return kDispUnknownName;
  if (answer.contains("t")) return kDispTypeMismatch;
  if (answer.contains("x")) return kDispException;
  if (result != nullptr && answer.contains("r")) *result = DecodeValue(answer["r"]);
  return hresult::kOk;
}

// Tries the short form and sends the full one only if the page answers that it has no page-call
// function. That answer comes before anything has run, so the operation is not done twice. The
// full form defines the function, and later calls in the same document can stay short.
Platform::ScriptResult CBSDialog::EvaluatePageCall(PageOperation operation, std::string_view name,
                                                   long long target, const std::string& args_json) {
  Platform::ScriptResult outcome =
      window_->EvaluateScriptAndWait(ShortPageCallScript(operation, name, target, args_json));
  // The window is tested again, as it may have gone during the wait.
  if (outcome.ok && outcome.value == kPageCallMissing && window_ && !window_->IsDestroyed()) {
    outcome = window_->EvaluateScriptAndWait(PageCallScript(operation, name, target, args_json));
  }
  return outcome;
}

void CBSDialog::ReleasePageObject(long long id) {
  if (!window_ || window_->IsDestroyed()) return;
  // A document without the page-call function holds no page objects either.
  const std::string script = ShortPageCallScript(PageOperation::kRelease, "", id, "[]");
  // A release must not overtake a queued call. If an invoke on object 5 were still waiting,
  // releasing 5 first would make it answer {"u":1}. So it joins the queue, which is sent at once
  // when the page is not blocked.
  if (sync_depth_ > 0 || !deferred_scripts_.empty()) {
    deferred_scripts_.push_back({script, nullptr});
    if (sync_depth_ == 0) FlushDeferredScripts();
    return;
  }
  window_->EvaluateScript(script, {});
}

// Whether a result is asked for decides the answer while the page is blocked: kOk without one,
// kPagePending with one. The function is queued in both cases, so repeating the call after
// kPagePending would run it twice.
HResult CBSDialog::CallScriptOnUiThread(std::u16string_view name, std::span<const Variant> args,
                                        Variant* result) {
  return RunPageOperation(PageOperation::kCall, name, 0, args, result, result != nullptr);
}

HResult CBSDialog::SetScriptVariableOnUiThread(std::u16string_view name, const Variant& value) {
  return RunPageOperation(PageOperation::kSet, name, 0, std::span<const Variant>(&value, 1),
                          nullptr, false);
}

HResult CBSDialog::GetScriptVariableOnUiThread(std::u16string_view name, Variant& result) {
  // Tested before RunPageOperation, which would queue a read whose answer nobody takes. Unlike a
  // pending function call, nothing is left to run, and the caller may ask again.
  if (sync_depth_ > 0) return kPagePending;
  return RunPageOperation(PageOperation::kGet, name, 0, {}, &result, true);
}

// The script text travels in the name parameter. The page evaluates it in the global scope and its
// value is discarded.
HResult CBSDialog::ExecScriptOnUiThread(std::u16string_view text) {
  return RunPageOperation(PageOperation::kExec, text, 0, {}, nullptr, false);
}

HResult CBSDialog::ConstructScriptObjectOnUiThread(std::u16string_view class_name,
                                                   ScriptObjectRef& object) {
  // As for reading a variable, nothing is queued here: a late run would construct an object and
  // leave it in the page's table with no proxy to release it.
  if (sync_depth_ > 0) return kPagePending;
  Variant made;
  const HResult hr = RunPageOperation(PageOperation::kConstruct, class_name, 0, {}, &made, true);
  if (Failed(hr)) return hr;
  if (!made.is(VariantType::kDispatch) || !made.dispatch()) return kDispTypeMismatch;
  object = made.dispatch();
  return hresult::kOk;
}

// ---------------------------------------------------------------------------
// The res: scheme and the bridge

bool CBSDialog::FromTrustedDocument(std::string_view key) const {
  // Both tests must pass: the address the window shows at this moment, and the key sent with the
  // call. The right key does not help after the window has moved to another address.
  return window_ && IsTrustedPageAddress(window_->Uri()) && BridgeKeyMatches(bridge_key_, key);
}

Platform::SchemeResponse CBSDialog::OnSchemeRequest(const Platform::SchemeRequest& request) {
  // Tested first, so the call path is never looked up as a resource.
  if (request.path == kBridgeCallPath) return AnswerBridgeCall(request);
  return ServeResource(request);
}

Platform::SchemeResponse CBSDialog::ServeResource(const Platform::SchemeRequest& request) const {
  const auto resource = ParseResourcePath(request.path);
  if (!resource) return kNotFound;
  std::optional<std::string_view> bytes;
  // A lookup given by the creator replaces the built-in resources entirely; what it lacks is
  // answered with 404 and not sought elsewhere.
  if (resources_) {
    bytes = resources_(resource->type, resource->name);
  } else {
#ifdef VLM_HAVE_PROGRAM_RESOURCES
    bytes = FindProgramResource(resource->type, resource->name);
#endif
  }
  if (!bytes) return kNotFound;
  return Platform::SchemeResponse{200, ResourceMimeType(*resource), std::string(*bytes)};
}

Platform::SchemeResponse CBSDialog::AnswerBridgeCall(const Platform::SchemeRequest& request) {
  // Only this dialog's view reaches here, but any frame of it, and any page
  // it shows: only the trusted top-level document holds the key.
  const Platform::SchemeResponse kRefused{403, {}, {}};
  // All refusals come before the arguments are decoded, so a refused call creates no proxies and
  // runs nothing.
  if (request.method != "POST") return kRefused;
  const auto call = ParseBridgeRequest(request.body);
  if (!call || !FromTrustedDocument(call->key)) return kRefused;
  std::vector<Variant> args;
  for (const json& value : call->args) args.push_back(DecodeValue(value));
  const std::u16string& method = call->method;
  Variant result;
  HResult hr = hresult::kOk;
  // The page is blocked in its synchronous request until this function returns, and
  // RunPageOperation reads the counter to know it. It is a count because such calls can nest. No
  // return may be added before the matching decrement, or page calls would stay queued from then
  // on.
  ++sync_depth_;
  if (call->has_object) {
    const auto found =
        call->object_id ? native_objects_.find(*call->object_id) : native_objects_.end();
    hr = found != native_objects_.end() ? found->second->Invoke(method, args, result)
                                        : kDispUnknownName;
  } else if (method == u"callc" || method == u"getCom") {
    hr = external_->Invoke(method, args, result);
  } else {
    // The asynchronous names end here too; they are accepted only as script messages, in
    // OnBridgeMessage.
    hr = kDispUnknownName;
  }
  --sync_depth_;
  // Page calls made meanwhile run once the page has taken this answer.
  if (sync_depth_ == 0 && !deferred_scripts_.empty()) {
    loop_->Post([this, alive = std::weak_ptr<int>(alive_)] {
      // The count is checked again, since another synchronous call may have begun meanwhile; that
      // call schedules its own flush when it ends.
      if (!alive.expired() && sync_depth_ == 0) FlushDeferredScripts();
    });
  }
  if (Failed(hr)) {
    char code[16];
    // A failure 0x80020009 reads "call failed: 0x80020009" in the page. The text takes ten
    // characters and a zero, which fits the buffer.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return JsonAnswer({{"x", std::string("call failed: ") + code}});
  }
  // The result is encoded as a list of one and taken out again, so results follow the same rules
  // as arguments, including new ids for native objects.
  const json encoded = json::parse(EncodeArguments(std::span<const Variant>(&result, 1)));
  return JsonAnswer({{"r", encoded[0]}});
}

void CBSDialog::OnBridgeMessage(const std::string& text) {
  const auto message = ParseBridgeRequest(text);
  // The page expects no answer to these messages, so a refused one is dropped silently. The page
  // is not blocked either, which is why sync_depth_ stays as it is and callbacks can reach the
  // page directly.
  if (!message || !FromTrustedDocument(message->key)) return;
  if (message->method != u"asyncallc" && message->method != u"asyncalld") return;
  std::vector<Variant> args;
  for (const json& value : message->args) args.push_back(DecodeValue(value));
  Variant ignored;
  external_->Invoke(message->method, args, ignored);
}

void CBSDialog::OnWindowMessage(const std::string& text) {
  // The element events are the program's own page's.
  const auto message = ParseWindowMessage(text);
  if (!message || !FromTrustedDocument(message->key)) return;
  const std::string& event = message->event;
  if (event == "title") {
    window_->BeginMoveDrag();
  } else if (event == "resize") {
    // Zeros make ResizeWindow measure both dimensions. With other sizing modes a change in the
    // page leaves the window as it is.
    if (sizing_mode_ == kSizingFitPage) ResizeWindow(0, 0);
  } else if (event == "click" && message->element_id) {
    OnElementClick(*message->element_id);
  }
}

// ---------------------------------------------------------------------------
// Window events

void CBSDialog::OnElementClick(const std::string& id) {
  if (id == "ui_close") {
    // The dialog's cancel operation does nothing.
  } else if (id == "ui_quit") {
    loop_->PostQuit(0);
  } else if (id == "ui_maximize") {
    SetWindowState(WindowState::kMaximized);
  } else if (id == "ui_restore") {
    SetWindowState(WindowState::kRestored);
  } else if (id == "ui_minimize") {
    SetWindowState(WindowState::kMinimized);
  } else if (id == "ui_menu") {
    ShowMenu();
  } else {
    return;
  }
  // Every id handled above is reported after its own action, ui_close included, for which this is
  // the whole effect. Other ids have returned by now.
  if (command_callback_) {
    command_callback_(this, Variant::BStr(u"ui_notify"), Variant::BStrFromUtf8(id), {}, {}, {});
  }
}

void CBSDialog::ShowMenu() {
  // A menu callback takes the place of the fixed menu even when it returns null, in which case no
  // menu is shown.
  const PopupMenu* menu = menu_callback_ ? menu_callback_(*this) : menu_;
  if (menu == nullptr) return;
  std::vector<Platform::PopupMenuItem> items;
  for (const auto& [id, label] : menu->items) items.push_back({id, Utf16ToUtf8(label)});
  // The choice may come after the dialog has ended, hence the alive_ check. The chosen id is
  // passed as the notice's value, with 0 as its word.
  window_->PopupMenu(items, [this, alive = std::weak_ptr<int>(alive_)](std::uint32_t id) {
    if (!alive.expired() && message_callback_) message_callback_(*this, kNoticeCommand, 0, id);
  });
}

bool CBSDialog::OnNavigation(const Platform::NavigationRequest& request) {
  // Until the first document has loaded there is nothing to compare with, and its own navigation
  // has to pass. Afterwards a navigation to the page already shown is refused, while one to
  // another page goes ahead.
  if (page_address_.empty()) return true;
  return !IsSamePage(page_address_, request.uri);
}

void CBSDialog::OnNewWindow(const std::string& uri) {
  if (!uri.empty() && Opener()) Opener()(Utf8ToUtf16(uri));
}

void CBSDialog::OnLoadFinished(const std::string& uri) {
  // Comes before centring and showing, because the position depends on the final size.
  if (sizing_mode_ == kSizingFitPage) ResizeWindow(0, 0);
  // An empty page address marks the first load. Later documents may resize the window but do not
  // move it back to the centre.
  if (page_address_.empty()) {
    window_->Centre();
    window_->Show();
  }
  // Set last, since the test above relies on it being empty for the first document. OnNavigation
  // compares with it from now on.
  page_address_ = NormalisePageAddress(uri);
}

void CBSDialog::OnCloseRequest() {
  DestroyWindow();
  // The notice follows the window's end and is the last step, so nothing here uses the dialog
  // after the callback has run.
  if (message_callback_) message_callback_(*this, kNoticeClose, 0, 0);
}

void CBSDialog::OnDestroyed() {
  // Page calls still held back can run no more; whoever waits for one is
  // let go.
  deferred_scripts_.clear();
  // The dialog leaves the list once, however often this runs. Leaving may post the quit request
  // when no other dialog is open.
  if (left_list_) return;
  left_list_ = true;
  LeaveOpenDialogList(this);
}

}  // namespace Zerapet::UI
