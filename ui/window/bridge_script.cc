/*
 * Assembles, as text, the scripts that native code runs in a page, and makes and compares the key
 * that marks one window's calls. The functions at the end join the script pieces above them:
 * BridgeScript wraps the codec, the page-call function and the bridge body in nested closures,
 * while PageCallScript can carry the codec and the page-call function by itself. A page call picks
 * its branch by operation name, so those names and the script's case labels must stay equal. No
 * state is kept here between calls; ids and page objects live in the codec's table in the
 * document.
 */
#include "ui/window/bridge_script.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>

namespace Zerapet::UI {
namespace {

// Makes the codec: the table of page objects handed to native code and the
// encoding of values. Shared by the bridge and by page calls into pages
// without the bridge.
constexpr std::string_view kCodecFactory = R"JS(function () {
  var objects = {}, nextId = 1, natives = null;
  function encode(v) {
    if (v === undefined) return {$u: 1};
    if (v === null || typeof v === 'string' || typeof v === 'boolean') return v;
    if (typeof v === 'number') return isFinite(v) ? v : null;
    var nativeId = v.__vlmNativeId;
    if (typeof nativeId === 'number') return {$o: nativeId};
    var id = nextId++;
    objects[id] = v;
    return {$p: id};
  }
  function decode(v) {
    if (v === null || typeof v !== 'object') return v;
    if ('$p' in v) return objects[v.$p];
    if ('$o' in v && natives) return natives(v.$o);
    return undefined;
  }
  function encodeList(list) {
    var out = [];
    for (var i = 0; i < list.length; ++i) out.push(encode(list[i]));
    return out;
  }
  return {objects: objects, encode: encode, decode: decode, encodeList: encodeList,
          setNatives: function (make) { natives = make; }};
})JS";

// The bridge proper. `key` (set before this body) is the window's bridge
// key: it lives in this closure only, goes with every call, and is all that
// tells native code a call comes from this document. `pageCall` (also set
// before) becomes the document's page-call function. The built-ins that
// carry it are taken before any page script runs, so that the page cannot
// watch it go by.
constexpr std::string_view kBridgeBody = R"JS(
  if (window.__vlmBridge) return;
  var protocol = location.protocol;
  if (protocol !== 'res:' && protocol !== 'file:') return;
  var apply = Reflect.apply, stringify = JSON.stringify, parse = JSON.parse;
  var Request = XMLHttpRequest, open = Request.prototype.open, send = Request.prototype.send;
  var responseText = Object.getOwnPropertyDescriptor(Request.prototype, 'responseText').get;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var bridgeHandler = handlers && handlers.vlmbridge;
  var postMessage = bridgeHandler && bridgeHandler.postMessage;
  var codec = makeCodec();
  function sync(message) {
    message.k = key;
    var request = new Request();
    apply(open, request, ['POST', 'res:///__vlm__/call', false]);
    apply(send, request, [apply(stringify, JSON, [message])]);
    var answer = apply(parse, JSON, [apply(responseText, request, [])]);
    if ('x' in answer) throw new Error(answer.x);
    return codec.decode(answer.r);
  }
  function post(method, args) {
    var message = {k: key, m: method, a: codec.encodeList(args)};
    apply(postMessage, bridgeHandler, [apply(stringify, JSON, [message])]);
  }
  codec.setNatives(function (id) {
    return new Proxy({}, {get: function (target, member) {
      if (member === '__vlmNativeId') return id;
      if (typeof member !== 'string' || member === 'then' || member === 'toJSON') return undefined;
      return function () { return sync({o: id, m: member, a: codec.encodeList(arguments)}); };
    }});
  });
  var external = {
    callc: function () { return sync({m: 'callc', a: codec.encodeList(arguments)}); },
    getCom: function () { return sync({m: 'getCom', a: codec.encodeList(arguments)}); },
    asyncallc: function () { post('asyncallc', arguments); },
    asyncalld: function () { post('asyncalld', arguments); }
  };
  Object.defineProperty(window, 'external', {value: external, writable: false,
                                             configurable: false, enumerable: true});
  Object.defineProperty(window, '__vlmBridge', {value: codec, writable: false,
                                                configurable: false, enumerable: false});
  Object.defineProperty(window, '__vlmPageCall', {value: pageCall, writable: false,
                                                  configurable: false, enumerable: false});
)JS";

// The element events, with the bridge key (`key`, set before this body) as
// the bridge carries it.
constexpr std::string_view kElementEvents = R"JS(
  var buttons = ['ui_close', 'ui_quit', 'ui_maximize', 'ui_restore', 'ui_minimize', 'ui_menu'];
  var apply = Reflect.apply, stringify = JSON.stringify;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var windowHandler = handlers && handlers.vlmwindow;
  var postMessage = windowHandler && windowHandler.postMessage;
  function send(message) {
    if (!postMessage) return;
    message.k = key;
    apply(postMessage, windowHandler, [apply(stringify, JSON, [message])]);
  }
  function elementOf(node) {
    while (node && node.nodeType !== 1) node = node.parentNode;
    return node;
  }
  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0) return;
    var target = elementOf(event.target);
    if (!target || !target.closest || !target.closest('#ui_title')) return;
    if (target.id && target.id !== 'ui_title') return;
    send({e: 'title'});
  }, true);
  document.addEventListener('click', function (event) {
    for (var node = elementOf(event.target); node; node = node.parentElement) {
      if (node.id && buttons.indexOf(node.id) >= 0) {
        send({e: 'click', id: node.id});
        return;
      }
    }
  }, false);
  document.addEventListener('dragstart', function (event) {
    var target = elementOf(event.target);
    if (target && target.closest && target.closest('a')) event.preventDefault();
  }, true);
  document.addEventListener('DOMContentLoaded', function () {
    if (!window.ResizeObserver || !document.body) return;
    var first = true;
    var observer = new ResizeObserver(function () {
      if (first) { first = false; return; }
      send({e: 'resize'});
    });
    // A block body keeps the viewport's width: its wrapper tells the changes.
    observer.observe(document.body);
    for (var child = document.body.firstElementChild; child; child = child.nextElementSibling) {
      observer.observe(child);
    }
  });
)JS";

// One native call into the page; answers a JSON string.
constexpr std::string_view kPageCall = R"JS(function (op, name, target, args) {
  var codec = window.__vlmBridge;
  if (!codec) {
    if (!window.__vlmCodec) {
      Object.defineProperty(window, '__vlmCodec', {value: makeCodec(), enumerable: false});
    }
    codec = window.__vlmCodec;
  }
  for (var i = 0; i < args.length; ++i) args[i] = codec.decode(args[i]);
  function answer(value) { return JSON.stringify({r: codec.encode(value)}); }
  try {
    switch (op) {
      case 'call': {
        var f = window[name];
        if (typeof f !== 'function') return '{"u":1}';
        return answer(f.apply(window, args));
      }
      case 'invoke': {
        var object = codec.objects[target];
        if (object === undefined) return '{"u":1}';
        if (name === '') {
          if (typeof object !== 'function') return '{"u":1}';
          return answer(object.apply(window, args));
        }
        var member = object[name];
        if (typeof member === 'function') return answer(member.apply(object, args));
        if (args.length === 0) return answer(member);
        object[name] = args[0];
        return answer(undefined);
      }
      case 'set': window[name] = args[0]; return answer(undefined);
      case 'get': if (!(name in window)) return '{"u":1}'; return answer(window[name]);
      case 'exec': (0, eval)(name); return answer(undefined);
      case 'construct': {
        var C = window[name];
        if (typeof C !== 'function') return '{"t":1}';
        var made = new C();
        if (made === null || typeof made !== 'object') return '{"t":1}';
        return answer(made);
      }
      case 'release': delete codec.objects[target]; return answer(undefined);
      case 'measure': {
        var body = document.body;
        if (!body) return '{"x":"no body"}';
        var style = getComputedStyle(body);
        var rect = null;
        if (style.display.indexOf('inline') === 0) {
          rect = body.getBoundingClientRect();
        } else {
          for (var child = body.firstElementChild; child; child = child.nextElementSibling) {
            var r = child.getBoundingClientRect();
            if (r.width === 0 && r.height === 0) continue;
            if (!rect) rect = {right: r.right, bottom: r.bottom};
            rect = {right: Math.max(rect.right, r.right), bottom: Math.max(rect.bottom, r.bottom)};
          }
          if (!rect) rect = body.getBoundingClientRect();
        }
        var root = document.documentElement;
        return JSON.stringify({m: [Math.ceil(rect.right + window.scrollX + parseFloat(style.marginRight)),
                       Math.ceil(rect.bottom + window.scrollY + parseFloat(style.marginBottom)),
                       root.scrollHeight > root.clientHeight || root.scrollWidth > root.clientWidth]});
      }
    }
    return '{"u":1}';
  } catch (e) {
    return JSON.stringify({x: String(e)});
  }
})JS";

// 4 words of 32 random bits: 128 bits.
constexpr int kBridgeKeyWords = 4;

// Turns text into a quoted literal that can stand in script source: a"b becomes "a\"b", so quotes,
// backslashes and line ends in a name or key cannot end the literal early. Bytes that are not
// valid UTF-8 are replaced, where the library's default would throw.
std::string JsString(std::string_view text) {
  // Built from a std::string, the json value is a string holding the text as it stands; nothing in
  // the text is parsed.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The results are the case labels in kPageCall's switch, compared as strings in the page. A new
// operation needs its name here and a case there; with one of them missing, the page answers
// {"u":1} as if the name did not exist.
std::string OperationName(PageOperation operation) {
  switch (operation) {
    case PageOperation::kCall:
      return "call";
    case PageOperation::kInvoke:
      return "invoke";
    case PageOperation::kSet:
      return "set";
    case PageOperation::kGet:
      return "get";
    case PageOperation::kExec:
      return "exec";
    case PageOperation::kConstruct:
      return "construct";
    case PageOperation::kRelease:
      return "release";
    case PageOperation::kMeasure:
      return "measure";
  }
  // Reached for a value outside the enumerators. "none" matches no case in the page, so such a
  // call answers {"u":1} and changes nothing.
  return "none";
}

// "(op, name, target, args)" for the page-call function.
std::string CallArguments(PageOperation operation, std::string_view name, long long target,
                          const std::string& args_json) {
  // For kRelease with an empty name, target 7 and "[]" the text is ("release", "", 7, []). The
  // leading parenthesis makes it a call of whatever function expression stands before it.
  std::string text = "(\"" + OperationName(operation) + "\", ";
  // The name is the one part that needs quoting: the operation comes from the fixed list above and
  // the target is a number. args_json goes in unchanged, so the caller must pass a complete JSON
  // array.
  text += JsString(name);
  text += ", " + std::to_string(target) + ", " + args_json + ")";
  return text;
}

}  // namespace

// The outer function holds makeCodec and pageCall, the inner strict one holds the key. The
// page-call function can therefore reach makeCodec, which it names, but not the key. The inner
// closure must declare the key ahead of kBridgeBody, which reads it, and the body ends at once in
// documents that are neither res: nor file:, or that have the bridge already.
std::string BridgeScript(std::string_view key) {
  // The page-call function stays outside the bridge's strict mode: page
  // calls behave the same whichever script defined it.
  return "(function () {\nvar makeCodec = " + std::string(kCodecFactory) +
         ";\nvar pageCall = " + std::string(kPageCall) +
         ";\n(function () {\n'use strict';\nvar key = " + JsString(key) + ";\n" +
         std::string(kBridgeBody) + "})();\n})();";
}

// Has its own closure and its own copy of the key, so it does not depend on BridgeScript having
// run. It needs no codec, because its messages hold plain strings. It must be given the same key
// as the bridge, since native code compares both with one value.
std::string ElementEventsScript(std::string_view key) {
  return "(function () {\n'use strict';\nvar key = " + JsString(key) + ";\n" +
         std::string(kElementEvents) + "})();";
}

// Each round adds eight hexadecimal digits, so four rounds give a key of 32 characters. The digits
// need no escaping in script or JSON.
std::string MakeBridgeKey() {
  std::random_device random;
  std::string key;
  for (int i = 0; i < kBridgeKeyWords; ++i) {
    // Eight digits and the terminating zero.
    char word[9];
    // Padding with zeros keeps the length fixed: the word 0x1f is written 0000001f. Without it the
    // key's length would vary, and joined words could run into each other, 1 and 23 giving the
    // same text as 12 and 3.
    std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(random()));
    key += word;
  }
  return key;
}

// Goes through the whole key even after a difference, so the time taken does not tell how many
// leading characters were right. A wrong length is answered at once, which reveals no more than
// the length.
bool BridgeKeyMatches(std::string_view expected, std::string_view given) {
  // The empty case must be refused here: two empty keys have equal sizes, the loop would not run,
  // and the zero left in difference would count as a match.
  if (expected.empty() || given.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Equal characters give zero under exclusive or, and different ones leave bits set that the or
    // then keeps. 'a' against 'b' gives 3, and no later character can clear it.
    difference = static_cast<unsigned char>(difference | (expected[i] ^ given[i]));
  }
  return difference == 0;
}

// The text is a conditional expression that yields a function, followed by its arguments. When the
// document has no page-call function, the second branch builds one, stores it on window and
// returns it for this call. The codec it uses is kept on window as well, not in the function, so
// ids handed out by one call are known to the next.
std::string PageCallScript(PageOperation operation, std::string_view name, long long target,
                           const std::string& args_json) {
  // The document's page-call function, defined here first when it has none.
  std::string script = "(typeof __vlmPageCall === 'function' ? __vlmPageCall : (function () {";
  // kPageCall refers to makeCodec by name, so the variable has to be declared in the function that
  // encloses it. BridgeScript does the same in its outer closure.
  script += " var makeCodec = ";
  script += kCodecFactory;
  script += "; var pageCall = ";
  script += kPageCall;
  // Should the property not be definable, the error is swallowed and the function is still
  // returned, so this call runs anyway and the next one builds the function again.
  script +=
      "; try { Object.defineProperty(window, '__vlmPageCall', {value: pageCall, writable: false,"
      " configurable: false, enumerable: false}); } catch (e) {} return pageCall; })())";
  // The conditional is in parentheses, so the arguments apply to whichever function it yields.
  script += CallArguments(operation, name, target, args_json);
  return script;
}

// For kGet of "x" the text is typeof __vlmPageCall === 'function' ? __vlmPageCall("get", "x", 0,
// []) : '{"n":1}'. The caller compares the answer with kPageCallMissing and can then send the full
// script without the operation having run twice.
std::string ShortPageCallScript(PageOperation operation, std::string_view name, long long target,
                                const std::string& args_json) {
  // Unlike in PageCallScript the conditional has no parentheses: the arguments must belong to the
  // first branch alone, as the second is a plain string.
  std::string script = "typeof __vlmPageCall === 'function' ? __vlmPageCall";
  script += CallArguments(operation, name, target, args_json);
  script += " : '";
  // Single quotes can enclose this text because it has double quotes but no single ones or
  // backslashes. A change to the constant must keep it so.
  script += kPageCallMissing;
  script += "'";
  return script;
}

}  // namespace Zerapet::UI
