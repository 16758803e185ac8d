// Reads arbitrary text as vlmctl reads a command argument (a JSON literal or
// the word missing): no crash, and what reads as a value prints as typed
// JSON that reads back as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/value_marshalling.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = Zerapet::UI::ParseArgumentLiteral(text);
  if (!value) return 0;
  const auto again = Zerapet::UI::VariantFromTypedJson(Zerapet::UI::VariantToTypedJson(*value));
  if (!again || !(*again == *value)) std::abort();
  return 0;
}
