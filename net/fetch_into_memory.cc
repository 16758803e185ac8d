/*
 * Connects the configuration load to the shared agent, whose result is returned unchanged.
 */
#include "net/fetch_into_memory.h"

#include "net/assistant_http.h"

namespace Zerapet::Network {

HResult FetchIntoMemory(std::u16string_view url, std::string& bytes) {
  // Cleared first, so old bytes do not remain when there is no agent.
  bytes.clear();
  AssistantHttp* agent = SharedAssistantHttp();
  if (agent == nullptr) return HResultFromWin32(winhttp_error::kInternalError);
  return agent->Get(url, bytes);
}

}  // namespace Zerapet::Network
