/*
 * Sets up one process-wide HTTP agent and gives the same pointer to each caller.
 */
#include "net/assistant_http.h"

#include <memory>
#include <stdexcept>

#include "net/root_store_ca_source.h"
#include "platform/host_environment.h"
#include "platform/trace.h"

namespace Zerapet::Network {

void AssistantHttp::OnRequestOpened(CWinHttpRequest& /*request*/) {}

AssistantHttp* SharedAssistantHttp() {
  // The initializer finishes only once, so a runtime_error is remembered as null and later calls
  // do not try again. Threads that arrive during the first call wait for its result.
  static AssistantHttp* const agent = []() -> AssistantHttp* {
    AgentOptions options;
    options.extra_ca_file = Platform::HostEnvironmentVariable(kExtraCaFileVariable).value_or("");
    options.ca_source = std::make_shared<UserRootStoreCaSource>();
    try {
      // Lives until exit, like the program's statically made agent.
      static AssistantHttp instance(std::move(options));
      return &instance;
    } catch (const std::runtime_error& error) {
      Platform::TraceFormat("HTTP agent: %s\n", error.what());
      return nullptr;
    }
  }();
  return agent;
}

}  // namespace Zerapet::Network
