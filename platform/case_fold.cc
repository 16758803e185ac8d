#include "platform/case_fold.h"

#include <locale.h>
#include <wctype.h>

namespace Zerapet::Platform {
namespace {

// Full Unicode case tables come from glibc's C.UTF-8 locale, made once and
// independent of the process locale.
locale_t Utf8Locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

char16_t UpcaseChar(char16_t unit) {
  if (unit < 0x80) {
    return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - 0x20) : unit;
  }
  if (unit >= 0xD800 && unit <= 0xDFFF) return unit;  // surrogates have no case
  const locale_t locale = Utf8Locale();
  if (locale == static_cast<locale_t>(0)) return unit;
  const wint_t upper = towupper_l(static_cast<wint_t>(unit), locale);
  // Windows' table maps one UTF-16 unit to one; keep mappings that leave the BMP out.
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

std::u16string Upcase(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& unit : out) unit = UpcaseChar(unit);
  return out;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && UpcaseChar(a[i]) != UpcaseChar(b[i])) return false;
  }
  return true;
}

}  // namespace Zerapet::Platform
