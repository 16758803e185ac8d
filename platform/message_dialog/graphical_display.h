// Opening the graphical display that the window and the message boxes use.
#pragma once

namespace Zerapet::Platform {

// The text printed when no display can be used.
inline constexpr const char* kNoDisplayMessage =
    "VlmAssistant needs a graphical display (DISPLAY or WAYLAND_DISPLAY); run it inside a "
    "desktop session or under xvfb-run";

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY is
// set and not empty). Touches no display.
bool DisplayNamed();

// Initialises the toolkit on the calling thread, which becomes the UI
// thread (the process's main thread). False when no display can be opened.
// Later calls answer the first call's outcome.
bool OpenGraphicalDisplay();

}  // namespace Zerapet::Platform
