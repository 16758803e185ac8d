/*
 * Decides from the key and its modifier flags alone, keeping no state between presses, whether a
 * press is withheld.
 */
#include "ui/window/key_filter.h"

#include <string_view>

namespace Zerapet::UI {

bool IsSwallowedKey(const Platform::KeyPress& press) {
  using Platform::WindowKey;
  switch (press.key) {
    case WindowKey::kEscape:
    case WindowKey::kF1:
    case WindowKey::kF5:
      return true;
    case WindowKey::kLeft:
    case WindowKey::kRight:
      return press.alt;
    case WindowKey::kCharacter: {
      constexpr std::u32string_view kCtrlLetters = U"dlnops";
      return press.ctrl && kCtrlLetters.find(press.character) != std::u32string_view::npos;
    }
    // Named instead of a default label, so compilers can warn when a new WindowKey has no case.
    case WindowKey::kReturn:
    case WindowKey::kOther:
      break;
  }
  return false;
}

}  // namespace Zerapet::UI
