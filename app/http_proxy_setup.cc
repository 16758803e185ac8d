#include "app/http_proxy_setup.h"

#include <memory>

#include "net/assistant_http.h"
#include "net/pac_evaluator.h"
#include "net/root_store_ca_source.h"
#include "platform/host_environment.h"
#include "probes/ie_proxy_source.h"

namespace Zerapet::App {

bool UseInternetExplorerProxy() {
  Network::AssistantHttp* agent = Network::SharedAssistantHttp();
  if (agent == nullptr) return false;
  System::IeProxySourceOptions options;
  options.extra_ca_file =
      Platform::HostEnvironmentVariable(Network::kExtraCaFileVariable).value_or("");
  options.ca_source = std::make_shared<Network::UserRootStoreCaSource>();
  options.evaluator.program = Network::DefaultPacEvaluatorProgram();
  agent->SetProxySource(std::make_shared<System::IeProxySource>(std::move(options)));
  return true;
}

}  // namespace Zerapet::App
