#include "app/command_dispatch.h"

#include <exception>
#include <utility>

#include "platform/trace.h"

namespace Zerapet::App {

void CommandBindings::Bind(std::int32_t id, CommandHandler handler) {
  handlers_[id] = std::move(handler);
}

const CommandHandler* CommandBindings::Find(std::int32_t id) const {
  const auto found = handlers_.find(id);
  if (found == handlers_.end() || !found->second) return nullptr;
  return &found->second;
}

std::int32_t ResolveCommandId(const CommandTable& table, const Variant& command) {
  if (command.is(VariantType::kI4)) return command.i4();
  if (command.is(VariantType::kBStr)) return table.Find(command.bstr());
  return command_id::kNone;
}

Variant ExecuteCommand(const CommandTable& table, const CommandBindings& bindings,
                       UI::IBSDialog* dialog, const Variant& command, const Variant& a1,
                       const Variant& a2, const Variant& a3, const Variant& a4) {
  std::int32_t id = command_id::kNone;
  try {
    id = ResolveCommandId(table, command);
    if (!table.HasId(id)) return Variant();
    const CommandHandler* handler = bindings.Find(id);
    if (handler == nullptr) return Variant();

    Variant result;
    (*handler)(CommandCall{dialog, a1, a2, a3, a4}, result);
    return result;
  } catch (const std::exception& error) {
    Platform::TraceFormat("ExecuteCommand %d failed: %s\n", id, error.what());
  } catch (...) {
    Platform::TraceFormat("ExecuteCommand %d failed\n", id);
  }
  return Variant();
}

}  // namespace Zerapet::App
