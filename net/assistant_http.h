// The one HTTP agent of the process.
#pragma once

#include "net/win_http_agent.h"

namespace Zerapet::Network {

// Environment variable naming a PEM file of CA certificates that the agent
// trusts beside the system's store (tests trust their own CA through it).
inline constexpr const char* kExtraCaFileVariable = "VLM_EXTRA_CA_FILE";

class AssistantHttp : public CWinHttpAgent {
 public:
  explicit AssistantHttp(AgentOptions options) : CWinHttpAgent(std::move(options)) {}
  // Per-request options go here; the request's TLS settings stay as the
  // agent sets them, so every server certificate is verified.
  void OnRequestOpened(CWinHttpRequest& request) override;
};

// The process-wide agent, made on first use with the extra CA file of
// VLM_EXTRA_CA_FILE, the emulated machine's "ROOT" store as a further CA
// source and no proxy; null when the session cannot be opened.
AssistantHttp* SharedAssistantHttp();

}  // namespace Zerapet::Network
