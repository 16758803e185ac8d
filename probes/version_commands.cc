#include "probes/version_commands.h"

#include <string>

#include "common/utf.h"
#include "probes/launch_commands.h"
#include "probes/os_version.h"

namespace Zerapet::System {
namespace {

// a1 names the text: "ieversion" or "sysversion", matched exactly. Any other
// name, or an a1 that is not a string, answers empty. a2 (the page's
// default) is not used.
void RunGetVersion(const App::CommandCall& call, Variant& result) {
  if (call.a1.type() != VariantType::kBStr) return;
  const std::string name = Utf16ToUtf8(call.a1.bstr());
  if (name == "ieversion") {
    result = Variant::BStr(GetIEVersion());
  } else if (name == "sysversion") {
    result = Variant::BStr(GetSystemVersionText());
  }
}

}  // namespace

void BindVersionCommands(App::CommandBindings& bindings) {
  bindings.Bind(App::command_id::kGetVersion, RunGetVersion);
  BindLaunchCommands(bindings);
}

}  // namespace Zerapet::System
