// The debugger channel: where all diagnostics of the program go. By default
// it is syslog at debug level; tests install a capture. There is no log file
// and no console output.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Zerapet::Platform {

// Sends UTF-8 text to the debugger channel unchanged (no line end is added).
void TraceWrite(std::string_view text);

// printf-style narrow formatting; the result is cut to 1023 characters.
void TraceFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Wide formatting (at most 1024 characters); `format` follows the system's
// wide printf rules (%ls for wide strings).
void TraceFormatWide(const wchar_t* format, ...);

// Replaces the sink for the lifetime of the object (tests, tools), restoring
// the previous one afterwards. The sink is called under a lock, one text at
// a time.
class ScopedTraceSink {
 public:
  using Sink = std::function<void(std::string_view)>;
  explicit ScopedTraceSink(Sink sink);
  ~ScopedTraceSink();
  ScopedTraceSink(const ScopedTraceSink&) = delete;
  ScopedTraceSink& operator=(const ScopedTraceSink&) = delete;

 private:
  Sink previous_;
};

// Collects everything written while it lives.
class TraceCapture {
 public:
  TraceCapture();
  std::string text() const;

 private:
  std::string text_;
  ScopedTraceSink sink_;
};

}  // namespace Zerapet::Platform
