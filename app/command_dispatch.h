// The one dispatcher through which every page request enters native code:
// a command (a name or an id) and four arguments in, one value out. Each
// command's work is bound to its id by the code that does it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "app/command_table.h"
#include "common/variant.h"
#include "ui/bs_dialog.h"

namespace Zerapet::App {

// What a command's work is given: the page host that made the call (may be
// null when no window is involved) and the four arguments.
struct CommandCall {
  UI::IBSDialog* dialog = nullptr;
  const Variant& a1;
  const Variant& a2;
  const Variant& a3;
  const Variant& a4;
};

// The work of one command: checks its arguments and fills `result`, which
// starts out empty.
using CommandHandler = std::function<void(const CommandCall& call, Variant& result)>;

// Id to work. Filled before the first dispatch and read-only afterwards, so
// commands may be dispatched from several threads at once.
class CommandBindings {
 public:
  // Binds `handler` to `id`, replacing an earlier binding.
  void Bind(std::int32_t id, CommandHandler handler);
  // The work bound to `id`; null when none is.
  const CommandHandler* Find(std::int32_t id) const;

 private:
  std::map<std::int32_t, CommandHandler> handlers_;
};

// The id a command value stands for: VT_I4 is the id itself, VT_BSTR is
// looked up in `table`; any other kind, and an unknown name, is
// command_id::kNone.
std::int32_t ResolveCommandId(const CommandTable& table, const Variant& command);

// Runs the command and answers its result (VT_EMPTY unless the command
// fills it). An id that the table does not assign, or that nothing is bound
// to, does nothing. Thread-neutral: runs on the calling thread. Never throws;
// a failure inside a command is traced and answers empty.
Variant ExecuteCommand(const CommandTable& table, const CommandBindings& bindings,
                       UI::IBSDialog* dialog, const Variant& command, const Variant& a1,
                       const Variant& a2, const Variant& a3, const Variant& a4);

}  // namespace Zerapet::App
