// Decoding of what the page sends through the bridge: the requests of
// "callc", "getCom" and native-object methods, the messages of "asyncallc"
// and "asyncalld" (both {"k":key,"m":method,"a":[args]}, a native object's
// member call with "o":id), and the element events {"k":key,"e":event,...}.
// "k" is the key the bridge script of the trusted top-level document holds;
// the window checks it. Text from the page is untrusted: anything malformed
// decodes to nothing.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace Zerapet::UI {

struct BridgeRequest {
  std::string key;  // "k", when a string
  std::u16string method;
  // "o" was given: the call is a member of a native object. `object_id` is
  // empty when "o" is not an integer (no object answers to it).
  bool has_object = false;
  std::optional<long long> object_id;
  nlohmann::json args = nlohmann::json::array();  // the encoded arguments, as sent
};

std::optional<BridgeRequest> ParseBridgeRequest(std::string_view text);

struct WindowMessage {
  std::string key;  // "k", when a string
  std::string event;
  std::optional<std::string> element_id;  // "id", when a string
};

std::optional<WindowMessage> ParseWindowMessage(std::string_view text);

}  // namespace Zerapet::UI
