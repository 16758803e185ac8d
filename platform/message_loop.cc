// MessageLoop on GLib: every thread's loop owns a GMainContext (the main
// thread's is the default context that GTK iterates). Posted tasks are idle
// sources attached to that context, so they run in the order they were
// posted whoever iterates it; sent tasks wait in a queue of their own that
// a high-priority idle source drains, so any iteration of the context (Run,
// PumpUntil, a nested loop of a dialog) runs them.
#include "platform/message_loop.h"

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Zerapet::Platform {
namespace {

bool IsProcessMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

struct ContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using ContextPtr = std::unique_ptr<GMainContext, ContextUnref>;

// A task handed to the loop by Send from another thread; it lives on the
// sender's stack until `done` is set.
struct SentTask {
  const std::function<void()>* task = nullptr;
  bool done = false;
};

class GLibMessageLoop;

// A task handed to the loop by Post, owned by its idle source.
struct PostedTask {
  GLibMessageLoop* loop;
  std::function<void()> task;
};

class GLibMessageLoop final : public MessageLoop {
 public:
  GLibMessageLoop();
  ~GLibMessageLoop() override;
  GLibMessageLoop(const GLibMessageLoop&) = delete;
  GLibMessageLoop& operator=(const GLibMessageLoop&) = delete;

  int Run() override;
  void Post(std::function<void()> task) override;
  void Send(const std::function<void()>& task) override;
  void PostQuit(int exit_code) override;
  bool PumpUntil(std::chrono::steady_clock::time_point deadline) override;
  bool BelongsToCurrentThread() const override { return std::this_thread::get_id() == owner_; }

 private:
  static gboolean RunPostedTask(gpointer data);
  static void DeletePostedTask(gpointer data);
  static gboolean RunSentTasksSource(gpointer data);

  void AttachIdle(gint priority, GSourceFunc function, gpointer data, GDestroyNotify destroy);
  void RunSentTasks();
  bool QuitPending();

  ContextPtr context_;
  const std::thread::id owner_;
  const bool pushed_thread_default_;

  std::mutex mutex_;
  std::condition_variable sent_done_;
  std::deque<SentTask*> sent_tasks_;
  bool closed_ = false;  // the loop's thread is ending: Send no longer waits
  bool quit_pending_ = false;
  int exit_code_ = 0;
};

GLibMessageLoop::GLibMessageLoop()
    : context_(IsProcessMainThread() ? g_main_context_ref(g_main_context_default())
                                     : g_main_context_new()),
      owner_(std::this_thread::get_id()),
      pushed_thread_default_(context_.get() != g_main_context_default()) {
  // GLib users on this thread (timeouts, I/O watches) attach to this context.
  if (pushed_thread_default_) g_main_context_push_thread_default(context_.get());
}

GLibMessageLoop::~GLibMessageLoop() {
  // No sender may be left waiting on a loop that will never run again.
  {
    std::unique_lock lock(mutex_);
    closed_ = true;
  }
  RunSentTasks();
  if (pushed_thread_default_) g_main_context_pop_thread_default(context_.get());
}

void GLibMessageLoop::AttachIdle(gint priority, GSourceFunc function, gpointer data,
                                 GDestroyNotify destroy) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  g_source_set_callback(source, function, data, destroy);
  g_source_attach(source, context_.get());
  g_source_unref(source);
}

gboolean GLibMessageLoop::RunPostedTask(gpointer data) {
  auto* posted = static_cast<PostedTask*>(data);
  // GLib's own locks are invisible to thread checkers; taking the lock
  // under which the task was posted makes the hand-over visible.
  { std::lock_guard lock(posted->loop->mutex_); }
  posted->task();
  return G_SOURCE_REMOVE;
}

void GLibMessageLoop::DeletePostedTask(gpointer data) { delete static_cast<PostedTask*>(data); }

void GLibMessageLoop::Post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return;  // the loop's thread is ending: nothing would run it
  AttachIdle(G_PRIORITY_DEFAULT_IDLE, &GLibMessageLoop::RunPostedTask,
             new PostedTask{this, std::move(task)}, &GLibMessageLoop::DeletePostedTask);
}

gboolean GLibMessageLoop::RunSentTasksSource(gpointer data) {
  static_cast<GLibMessageLoop*>(data)->RunSentTasks();
  return G_SOURCE_REMOVE;
}

void GLibMessageLoop::RunSentTasks() {
  for (;;) {
    SentTask* sent = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (sent_tasks_.empty()) return;
      sent = sent_tasks_.front();
      sent_tasks_.pop_front();
    }
    (*sent->task)();
    {
      std::lock_guard lock(mutex_);
      sent->done = true;
    }
    sent_done_.notify_all();
  }
}

void GLibMessageLoop::Send(const std::function<void()>& task) {
  if (BelongsToCurrentThread()) {
    task();
    return;
  }
  SentTask sent{&task, false};
  std::unique_lock lock(mutex_);
  if (closed_) return;
  sent_tasks_.push_back(&sent);
  // Sent tasks go before posted ones, as sent messages do.
  AttachIdle(G_PRIORITY_HIGH, &GLibMessageLoop::RunSentTasksSource, this, nullptr);
  sent_done_.wait(lock, [&] { return sent.done; });
}

void GLibMessageLoop::PostQuit(int exit_code) {
  // The wake-up happens under the lock: the loop cannot see the request,
  // end and be destroyed before this call has stopped touching it.
  std::lock_guard lock(mutex_);
  quit_pending_ = true;
  exit_code_ = exit_code;
  g_main_context_wakeup(context_.get());
}

bool GLibMessageLoop::QuitPending() {
  std::lock_guard lock(mutex_);
  return quit_pending_;
}

int GLibMessageLoop::Run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (quit_pending_) {
        quit_pending_ = false;
        return exit_code_;
      }
    }
    g_main_context_iteration(context_.get(), TRUE);
  }
}

bool GLibMessageLoop::PumpUntil(std::chrono::steady_clock::time_point deadline) {
  using std::chrono::milliseconds;
  // Work that is ready already is taken once even when the deadline has
  // passed, so that a wait of 0 still lets sent and posted tasks through.
  bool first_pass = true;
  for (;;) {
    if (QuitPending()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      if (!first_pass) return true;
      first_pass = false;
      g_main_context_iteration(context_.get(), FALSE);
      continue;
    }
    first_pass = false;
    // A timer wakes the blocking iteration at the deadline (rounded up).
    const auto remaining = std::chrono::ceil<milliseconds>(deadline - now).count();
    GSource* timer = g_timeout_source_new(static_cast<guint>(
        std::min<long long>(std::max<long long>(remaining, 1), static_cast<long long>(G_MAXUINT))));
    g_source_set_callback(
        timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timer, context_.get());
    g_main_context_iteration(context_.get(), TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
  }
}

}  // namespace

MessageLoop& MessageLoop::Current() {
  thread_local std::unique_ptr<GLibMessageLoop> loop;
  if (!loop) loop = std::make_unique<GLibMessageLoop>();
  return *loop;
}

}  // namespace Zerapet::Platform
