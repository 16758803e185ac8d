// Sets or removes an environment variable of the test process for the
// lifetime of the object, then puts back what was there.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace Zerapet::Testing {

class ScopedVariable {
 public:
  // A null `value` removes the variable.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace Zerapet::Testing
