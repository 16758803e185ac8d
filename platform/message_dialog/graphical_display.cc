#include "platform/message_dialog/graphical_display.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <initializer_list>

namespace Zerapet::Platform {

bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

bool OpenGraphicalDisplay() {
  // gtk_init_check does nothing more on later calls and answers the same.
  static const bool opened = gtk_init_check(nullptr, nullptr) != FALSE;
  return opened;
}

}  // namespace Zerapet::Platform
