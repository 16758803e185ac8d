#include "app/commands/core_commands.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "app/string_table.h"
#include "platform/message_loop.h"
#include "platform/process_arguments.h"

namespace Zerapet::App {
namespace {

constexpr char16_t kNormalStartup[] = u"Normal";

// a1 text; a2 the icon kind when it is an integer. The box's answer is not
// passed on.
void RunMessageBox(const CommandCall& call, Variant& /*result*/) {
  if (!call.a1.is(VariantType::kBStr)) return;
  const int kind = call.a2.is(VariantType::kI4) ? call.a2.i4() : message_kind::kNone;
  ShowMessage(call.a1.bstr(), std::u16string(), TextOrId::Id(string_id::kProductTitle), kind, 0);
}

// a1 milliseconds. Keeps the calling thread's messages flowing while it
// waits, so the window stays responsive; a quit request ends the wait and
// stays pending for the main loop. A negative count waits no time.
void RunDelay(const CommandCall& call, Variant& /*result*/) {
  if (!call.a1.is(VariantType::kI4)) return;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::milliseconds(call.a1.i4());
  if (deadline <= start) return;
  Platform::MessageLoop& loop = Platform::MessageLoop::Current();
  while (std::chrono::steady_clock::now() < deadline) {
    if (!loop.PumpUntil(deadline)) return;
  }
}

// Exactly one argument after the program path is the answer; anything else
// is a normal start.
void RunExtraStartup(const CommandCall& /*call*/, Variant& result) {
  const std::vector<std::string> arguments = Platform::ProcessArguments();
  result =
      arguments.size() == 2 ? Variant::BStrFromUtf8(arguments[1]) : Variant::BStr(kNormalStartup);
}

void DoNothing(const CommandCall& /*call*/, Variant& /*result*/) {}

}  // namespace

void BindCoreCommands(CommandBindings& bindings) {
  bindings.Bind(command_id::kMessageBox, RunMessageBox);
  bindings.Bind(command_id::kDelayMs, RunDelay);
  bindings.Bind(command_id::kDoExtraStartup, RunExtraStartup);
  for (const std::int32_t id :
       {command_id::kGetPublicIp, command_id::kOpenSecurityCenter, command_id::kOpenFirewall}) {
    bindings.Bind(id, DoNothing);
  }
}

}  // namespace Zerapet::App
