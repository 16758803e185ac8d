#include "platform/trace.h"

#include <syslog.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <mutex>

#include "common/utf.h"

namespace Zerapet::Platform {
namespace {

constexpr std::size_t kNarrowLimit = 1023;
constexpr std::size_t kWideLimit = 1024;

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

ScopedTraceSink::Sink& CurrentSink() {
  static ScopedTraceSink::Sink sink;
  return sink;
}

void SyslogWrite(std::string_view text) {
  syslog(LOG_USER | LOG_DEBUG, "%.*s", static_cast<int>(text.size()), text.data());
}

// wchar_t holds UTF-32 here; encode directly so the locale does not matter.
std::string WideToUtf8(const wchar_t* text, std::size_t length) {
  std::string out;
  for (std::size_t i = 0; i < length; ++i) AppendUtf8(out, static_cast<char32_t>(text[i]));
  return out;
}

}  // namespace

void TraceWrite(std::string_view text) {
  std::lock_guard lock(SinkMutex());
  if (CurrentSink()) {
    CurrentSink()(text);
  } else {
    SyslogWrite(text);
  }
}

void TraceFormat(const char* format, ...) {
  char buffer[kNarrowLimit + 1];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (written < 0) return;
  TraceWrite(std::string_view(
      buffer, std::min<std::size_t>(static_cast<std::size_t>(written), kNarrowLimit)));
}

void TraceFormatWide(const wchar_t* format, ...) {
  wchar_t buffer[kWideLimit + 1] = {};
  va_list args;
  va_start(args, format);
  const int written = std::vswprintf(buffer, kWideLimit + 1, format, args);
  va_end(args);
  // vswprintf fails when the output does not fit; the buffer then holds the
  // part that fit, as the system's truncating formatter would.
  const std::size_t length =
      written >= 0 ? static_cast<std::size_t>(written) : wcsnlen(buffer, kWideLimit);
  TraceWrite(WideToUtf8(buffer, std::min(length, kWideLimit)));
}

ScopedTraceSink::ScopedTraceSink(Sink sink) {
  std::lock_guard lock(SinkMutex());
  previous_ = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
}

ScopedTraceSink::~ScopedTraceSink() {
  std::lock_guard lock(SinkMutex());
  CurrentSink() = std::move(previous_);
}

TraceCapture::TraceCapture() : sink_([this](std::string_view text) { text_.append(text); }) {}

std::string TraceCapture::text() const {
  std::lock_guard lock(SinkMutex());
  return text_;
}

}  // namespace Zerapet::Platform
