// Shared pieces of the bridge tests: gates that hold a command until the
// test releases it, an event log, and a command set for the headless host.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/variant.h"
#include "ui/call_js.h"
#include "ui/external_async_thread.h"

namespace Zerapet::UI::Testing {

class Gate {
 public:
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class EventLog {
 public:
  void Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

// Commands of the tests:
//   "echo" a1        -> a1
//   "log" n          -> n*10, logging "command n"
//   "wait" n         -> n, after gate n was opened
//   "call_js" ...    -> the real "call_js"
class TestCommands {
 public:
  Gate& gate(std::int32_t index) {
    std::lock_guard lock(mutex_);
    return gates_[index];
  }
  EventLog& log() { return log_; }

  CommandCallback callback() {
    return [this](IBSDialog* dialog, const Variant& command, const Variant& a1, const Variant& a2,
                  const Variant& a3, const Variant& a4) -> Variant {
      const std::u16string& name = command.bstr();
      if (name == u"echo") return a1;
      if (name == u"log") {
        log_.Add("command " + std::to_string(a1.i4()));
        return Variant::I4(a1.i4() * 10);
      }
      if (name == u"wait") {
        gate(a1.i4()).Wait();
        return a1;
      }
      if (name == u"call_js") RunCallJsCommand(dialog, a1, a2, a3, a4);
      return {};
    };
  }

 private:
  std::mutex mutex_;
  std::map<std::int32_t, Gate> gates_;
  EventLog log_;
};

}  // namespace Zerapet::UI::Testing
