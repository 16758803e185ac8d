#include "platform/loop_timer.h"

#include <glib.h>

#include <utility>

namespace Zerapet::Platform {

LoopTimer::LoopTimer(std::function<void()> callback)
    : callback_(std::move(callback)), context_(g_main_context_ref_thread_default()) {}

LoopTimer::~LoopTimer() {
  Stop();
  g_main_context_unref(static_cast<GMainContext*>(context_));
}

void LoopTimer::Start(std::chrono::milliseconds delay) {
  if (source_ != nullptr) return;
  const auto milliseconds = delay.count() < 0 ? 0U : static_cast<guint>(delay.count());
  GSource* source = g_timeout_source_new(milliseconds);
  // gboolean is int and gpointer void*: OnExpiry is a GSourceFunc.
  g_source_set_callback(source, &LoopTimer::OnExpiry, this, nullptr);
  g_source_attach(source, static_cast<GMainContext*>(context_));
  source_ = source;
}

void LoopTimer::Stop() {
  if (source_ == nullptr) return;
  auto* source = static_cast<GSource*>(source_);
  source_ = nullptr;
  g_source_destroy(source);
  g_source_unref(source);
}

int LoopTimer::OnExpiry(void* data) {
  auto* timer = static_cast<LoopTimer*>(data);
  // Disarmed before the callback runs, so that the callback may arm it again.
  timer->Stop();
  timer->callback_();
  return G_SOURCE_REMOVE;
}

}  // namespace Zerapet::Platform
