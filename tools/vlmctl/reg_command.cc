// vlmctl reg: the registry of the environment root, with the switches and
// the output of Windows' reg.exe (query, add, delete, import, export).
#include <ostream>

#include "tools/vlmctl/reg_command_support.h"

namespace Zerapet::Vlmctl {

int RunRegCommand(Context& context, Arguments args) {
  if (args.empty()) {
    context.err() << "ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n";
    return reg::kExitFailure;
  }
  const std::string operation = reg::Lower(args[0]);
  const Arguments rest = args.subspan(1);
  if (operation == "query") return reg::RunQuery(context, rest);
  if (operation == "add") return reg::RunAdd(context, rest);
  if (operation == "delete") return reg::RunDelete(context, rest);
  if (operation == "import") return reg::RunImport(context, rest);
  if (operation == "export") return reg::RunExport(context, rest);
  context.err() << "ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n";
  return reg::kExitFailure;
}

}  // namespace Zerapet::Vlmctl
