// A JavaScript engine (JavaScriptCore) for scripts that are data, such as a
// proxy configuration script: run code, call a global function with text
// arguments, and offer native functions that take and give text. A script
// runs on the calling thread until it ends; a caller that must not wait for
// a script that loops runs it in a process of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Zerapet::Platform {

class JavaScriptContext {
 public:
  JavaScriptContext();
  ~JavaScriptContext();
  JavaScriptContext(const JavaScriptContext&) = delete;
  JavaScriptContext& operator=(const JavaScriptContext&) = delete;

  // Runs `code` as a program. False, with the exception's text in `error`,
  // when it does not compile or throws.
  bool Evaluate(std::string_view code, std::string* error = nullptr);

  // Calls the global function `name` with text arguments. Its result when
  // that is a string; nothing, with the reason in `error`, when there is no
  // such function, it throws or it answers something else.
  std::optional<std::string> CallFunction(std::string_view name,
                                          std::span<const std::string> arguments,
                                          std::string* error = nullptr);

  // Makes `function` the global function `name`, taking one text argument
  // (its first argument converted to a string) and giving a string.
  using TextFunction = std::function<std::string(const std::string&)>;
  void DefineTextFunction(const std::string& name, TextFunction function);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Zerapet::Platform
