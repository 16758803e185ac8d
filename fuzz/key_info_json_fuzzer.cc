// Writes the key information with arbitrary labels and values (a key's texts
// are outside input) and checks that the text is valid JSON giving them back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "common/utf.h"
#include "ukey/key_info.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool HasLoneSurrogate(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  // The first half a label, the rest its value.
  const std::u16string label = text.substr(0, text.size() / 2);
  const std::u16string value = text.substr(text.size() / 2);
  const std::u16string json = Zerapet::UKey::WriteKeyInfoJson(true, {{label, value}});
  Check(!HasLoneSurrogate(json));
  const auto parsed = nlohmann::json::parse(Zerapet::Utf16ToUtf8(json), nullptr, false);
  Check(!parsed.is_discarded());
  Check(parsed["plugged"] == true);
  Check(parsed["details"].size() == 1);
  if (!HasLoneSurrogate(label) && !HasLoneSurrogate(value)) {
    Check(Zerapet::Utf8ToUtf16(parsed["details"][0]["key"].get<std::string>()) == label);
    Check(Zerapet::Utf8ToUtf16(parsed["details"][0]["value"].get<std::string>()) == value);
  }
  return 0;
}
