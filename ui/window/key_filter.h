// The window's key filter: which key-down presses never reach the page.
#pragma once

#include "platform/webview/web_view_window.h"

namespace Zerapet::UI {

// Esc, F1 and F5; Left and Right while Alt is held; D, L, N, O, P and S while
// Ctrl is held. Every other key goes to the page. (Enter and Esc have no
// action of the window's own, so neither closes it.)
bool IsSwallowedKey(const Platform::KeyPress& press);

}  // namespace Zerapet::UI
