#include "ui/window/bridge_request.h"

#include "common/utf.h"

namespace Zerapet::UI {

using nlohmann::json;

namespace {

std::string KeyOf(const json& message) {
  const auto key = message.find("k");
  return key != message.end() && key->is_string() ? key->get<std::string>() : std::string();
}

}  // namespace

std::optional<BridgeRequest> ParseBridgeRequest(std::string_view text) {
  json message = json::parse(text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  const auto method = message.find("m");
  const auto args = message.find("a");
  if (method == message.end() || !method->is_string() || args == message.end() ||
      !args->is_array()) {
    return std::nullopt;
  }
  BridgeRequest request;
  request.key = KeyOf(message);
  request.method = Utf8ToUtf16(method->get_ref<const std::string&>());
  request.args = std::move(*args);
  const auto object = message.find("o");
  if (object != message.end()) {
    request.has_object = true;
    if (object->is_number_integer()) request.object_id = object->get<long long>();
  }
  return request;
}

std::optional<WindowMessage> ParseWindowMessage(std::string_view text) {
  const json message = json::parse(text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  const auto event = message.find("e");
  if (event == message.end() || !event->is_string()) return std::nullopt;
  WindowMessage decoded{KeyOf(message), event->get<std::string>(), std::nullopt};
  const auto id = message.find("id");
  if (id != message.end() && id->is_string()) decoded.element_id = id->get<std::string>();
  return decoded;
}

}  // namespace Zerapet::UI
