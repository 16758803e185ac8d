#include "probes/launch_commands.h"

#include <string>

#include "platform/current_environment.h"
#include "probes/launch.h"

namespace Zerapet::System {
namespace {

// a1 is the address (any other kind: nothing happens). The browser is
// "Internet Explorer\iexplore.exe" in the Program Files folder this process
// sees; it is started shown, without waiting. The result stays empty.
void RunOpenIe(const App::CommandCall& call, Variant& /*result*/) {
  if (call.a1.type() != VariantType::kBStr) return;
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return;
  const auto program_files = root->environment().Get(u"ProgramFiles");
  if (!program_files || program_files->empty()) return;
  ShellRun(*program_files + u"\\Internet Explorer\\iexplore.exe", call.a1.bstr(), false, false);
}

}  // namespace

void BindLaunchCommands(App::CommandBindings& bindings) {
  bindings.Bind(App::command_id::kOpenIe, RunOpenIe);
}

}  // namespace Zerapet::System
