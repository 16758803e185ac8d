// The page side of the script bridge and of the window's element events.
//
// The bridge, in short:
// - Values cross as JSON. Numbers, strings, booleans and null are
//   themselves; `undefined` is {"$u":1}; a page function or object is kept in
//   the page's table and crosses as {"$p":id} (natively a PageObject proxy);
//   a native object crosses as {"$o":id} (in the page a Proxy whose methods
//   call back into native code).
// - Only the program's own top-level document reaches native code: the
//   bridge script, injected into the top frame of trusted pages only, holds
//   the window's bridge key (MakeBridgeKey) in its closure and sends it as
//   "k" with every call and element event; native code refuses whatever
//   comes without it (other frames, other pages).
// - "callc", "getCom" and native-object methods: a synchronous XMLHttpRequest
//   POST of {"k":key,"m":method,"a":[args]} (or {...,"o":id,...}) to
//   kBridgeCallPath of the res: scheme. The answer is {"r":value} or
//   {"x":message}, which the page throws. The arguments array has
//   arguments.length entries, so that arguments not passed arrive missing.
// - "asyncallc" and "asyncalld": a script message of the same shape to the
//   handler kBridgeMessageHandler.
// - Native code calls into the page with one evaluated expression per call
//   (ShortPageCallScript, else PageCallScript) that answers a JSON string:
//   {"r":value}, {"x":message} (the page threw), {"u":1} (no such name) or
//   {"t":1} (not a constructor).
// - The element events (title drag, window buttons, resize) are script
//   messages {"e":event,...} to kWindowMessageHandler.
#pragma once

#include <string>
#include <string_view>

namespace Zerapet::UI {

inline constexpr std::string_view kBridgeCallPath = "/__vlm__/call";
inline constexpr std::string_view kBridgeMessageHandler = "vlmbridge";
inline constexpr std::string_view kWindowMessageHandler = "vlmwindow";

// window.external and the value codec, with the bridge key; injected into
// the top frame of trusted pages only.
std::string BridgeScript(std::string_view key);
// The element events, with the bridge key; injected as the bridge is.
std::string ElementEventsScript(std::string_view key);

// A new random bridge key (128 bits as hexadecimal text).
std::string MakeBridgeKey();
// Whether `given` is `expected` (compared in constant time; an empty
// expected key matches nothing).
bool BridgeKeyMatches(std::string_view expected, std::string_view given);

// Operations of PageCallScript.
enum class PageOperation { kCall, kInvoke, kSet, kGet, kExec, kConstruct, kRelease, kMeasure };

// The expression that carries one native call into the page. `name` is the
// function, global, member or script text; `target` the page object's id
// (kInvoke, kRelease); `args_json` a JSON array of encoded values. It calls
// the document's page-call function, which the bridge defines in trusted
// documents; in any other document this expression defines it on first use,
// so it works everywhere.
std::string PageCallScript(PageOperation operation, std::string_view name, long long target,
                           const std::string& args_json);

// What ShortPageCallScript answers in a document without the page-call
// function, having done nothing there.
inline constexpr std::string_view kPageCallMissing = R"({"n":1})";

// The same call through the document's page-call function alone: a few
// bytes the engine parses at once instead of the whole function, which
// costs more than the round trip itself. Answers kPageCallMissing where the
// document has no such function yet.
std::string ShortPageCallScript(PageOperation operation, std::string_view name, long long target,
                                const std::string& args_json);

}  // namespace Zerapet::UI
