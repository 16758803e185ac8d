#include "platform/javascript/javascript_context.h"

#include <jsc/jsc.h>

#include <list>
#include <vector>

namespace Zerapet::Platform {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
using ContextPtr = std::unique_ptr<JSCContext, ObjectUnref>;
using ValuePtr = std::unique_ptr<JSCValue, ObjectUnref>;

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

struct GFree {
  void operator()(char* text) const { g_free(text); }
};

std::string TextOf(JSCValue* value) {
  const std::unique_ptr<char, GFree> text(jsc_value_to_string(value));
  return text ? std::string(text.get()) : std::string();
}

// The pending exception as text, cleared; empty when there is none.
std::string TakeException(JSCContext* context) {
  JSCException* exception = jsc_context_get_exception(context);
  if (exception == nullptr) return {};
  const std::unique_ptr<char, GFree> report(jsc_exception_report(exception));
  std::string text = report ? std::string(report.get()) : std::string("exception");
  jsc_context_clear_exception(context);
  return text;
}

// The trampoline of every text function: one string in, one string out
// (handed over to the engine, which frees it).
char* CallTextFunction(const char* argument, gpointer data) {
  const auto* function = static_cast<const JavaScriptContext::TextFunction*>(data);
  const std::string result = (*function)(argument == nullptr ? std::string() : argument);
  return g_strndup(result.data(), result.size());
}

}  // namespace

struct JavaScriptContext::Impl {
  ContextPtr context{jsc_context_new()};
  // The functions the engine calls back; a list keeps their addresses.
  std::list<TextFunction> functions;
};

JavaScriptContext::JavaScriptContext() : impl_(std::make_unique<Impl>()) {}

JavaScriptContext::~JavaScriptContext() = default;

bool JavaScriptContext::Evaluate(std::string_view code, std::string* error) {
  JSCContext* context = impl_->context.get();
  const ValuePtr result(
      jsc_context_evaluate(context, code.data(), static_cast<gssize>(code.size())));
  const std::string exception = TakeException(context);
  if (exception.empty()) return true;
  if (error != nullptr) *error = exception;
  return false;
}

std::optional<std::string> JavaScriptContext::CallFunction(std::string_view name,
                                                           std::span<const std::string> arguments,
                                                           std::string* error) {
  JSCContext* context = impl_->context.get();
  const std::string function_name(name);
  const ValuePtr function(jsc_context_get_value(context, function_name.c_str()));
  if (!function || !jsc_value_is_function(function.get())) {
    if (error != nullptr) *error = function_name + " is not a function";
    return std::nullopt;
  }
  std::vector<ValuePtr> owned;
  std::vector<JSCValue*> values;
  for (const std::string& argument : arguments) {
    const std::unique_ptr<GBytes, BytesUnref> bytes(g_bytes_new(argument.data(), argument.size()));
    owned.emplace_back(jsc_value_new_string_from_bytes(context, bytes.get()));
    values.push_back(owned.back().get());
  }
  const ValuePtr result(
      jsc_value_function_callv(function.get(), static_cast<guint>(values.size()), values.data()));
  const std::string exception = TakeException(context);
  if (!exception.empty()) {
    if (error != nullptr) *error = exception;
    return std::nullopt;
  }
  if (!result || !jsc_value_is_string(result.get())) {
    if (error != nullptr) *error = function_name + " did not answer a string";
    return std::nullopt;
  }
  return TextOf(result.get());
}

void JavaScriptContext::DefineTextFunction(const std::string& name, TextFunction function) {
  JSCContext* context = impl_->context.get();
  impl_->functions.push_back(std::move(function));
  const ValuePtr value(
      jsc_value_new_function(context, name.c_str(), reinterpret_cast<GCallback>(&CallTextFunction),
                             &impl_->functions.back(), nullptr, G_TYPE_STRING, 1, G_TYPE_STRING));
  jsc_context_set_value(context, name.c_str(), value.get());
}

}  // namespace Zerapet::Platform
