#include "app/commands/probe_commands.h"

#include <string>

#include "common/utf.h"
#include "platform/current_environment.h"
#include "probes/launch.h"
#include "probes/os_version.h"

namespace Zerapet::App {
namespace {

// a1 names the text: "ieversion" or "sysversion", matched exactly. Any other
// name, or an a1 that is not a string, answers empty. a2 (the page's
// default) is not used.
void RunGetVersion(const CommandCall& call, Variant& result) {
  if (call.a1.type() != VariantType::kBStr) return;
  const std::string name = Utf16ToUtf8(call.a1.bstr());
  if (name == "ieversion") {
    result = Variant::BStr(System::GetIEVersion());
  } else if (name == "sysversion") {
    result = Variant::BStr(System::GetSystemVersionText());
  }
}

// a1 is the address (any other kind: nothing happens). The browser is
// "Internet Explorer\iexplore.exe" in the Program Files folder this process
// sees; it is started shown, without waiting. The result stays empty.
void RunOpenIe(const CommandCall& call, Variant& /*result*/) {
  if (call.a1.type() != VariantType::kBStr) return;
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return;
  const auto program_files = root->environment().Get(u"ProgramFiles");
  if (!program_files || program_files->empty()) return;
  System::ShellRun(*program_files + u"\\Internet Explorer\\iexplore.exe", call.a1.bstr(), false,
                   false);
}

}  // namespace

void BindProbeCommands(CommandBindings& bindings) {
  bindings.Bind(command_id::kGetVersion, RunGetVersion);
  bindings.Bind(command_id::kOpenIe, RunOpenIe);
}

}  // namespace Zerapet::App
