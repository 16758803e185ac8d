#include "platform/interrupt_signal.h"

#include <glib-unix.h>
#include <signal.h>

namespace Zerapet::Platform {
namespace {

struct QuitRequest {
  MessageLoop* loop;
  int exit_code;
};

gboolean OnSignal(gpointer data) {
  const auto* request = static_cast<const QuitRequest*>(data);
  request->loop->PostQuit(request->exit_code);
  return G_SOURCE_CONTINUE;
}

}  // namespace

void QuitOnInterrupt(MessageLoop& loop, int exit_code) {
  // GLib's signal sources run on the thread-default context of the caller,
  // the one its MessageLoop iterates. They live until the process ends.
  for (const int signal_number : {SIGINT, SIGTERM}) {
    GSource* source = g_unix_signal_source_new(signal_number);
    g_source_set_callback(source, &OnSignal, new QuitRequest{&loop, exit_code},  // NOLINT
                          [](gpointer data) { delete static_cast<QuitRequest*>(data); });
    GMainContext* context = g_main_context_ref_thread_default();
    g_source_attach(source, context);
    g_main_context_unref(context);
    g_source_unref(source);
  }
}

}  // namespace Zerapet::Platform
