// Decodes arbitrary page text as the bridge does (a call request or an asynchronous-call
// message, and an element event): no crash, and what decodes keeps its method and arguments
// intact (the method converts back to the same text; every argument becomes a value, a
// string argument the same string).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/utf.h"
#include "ui/value_marshalling.h"
#include "ui/window/bridge_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto request = Zerapet::UI::ParseBridgeRequest(text)) {
    if (!request->args.is_array()) std::abort();
    if (request->object_id && !request->has_object) std::abort();
    const std::string method = Zerapet::Utf16ToUtf8(request->method);
    if (Zerapet::Utf8ToUtf16(method) != request->method) std::abort();
    for (const auto& value : request->args) {
      const Zerapet::Variant decoded = Zerapet::UI::VariantFromPageValue(value);
      if (value.is_string() && decoded.BStrUtf8() != value.get<std::string>()) std::abort();
    }
  }
  if (const auto message = Zerapet::UI::ParseWindowMessage(text)) {
    if (message->element_id && message->element_id->size() > size) std::abort();
  }
  return 0;
}
