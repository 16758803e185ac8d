// vlmctl command: runs one page command exactly as the page would, on a
// headless page host, and prints its typed result.
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_table.h"
#include "app/commands/assistant_commands.h"
#include "common/utf.h"
#include "engine/config_document.h"
#include "platform/file_io.h"
#include "platform/message_presenter.h"
#include "platform/process_arguments.h"
#include "tools/vlmctl/vlmctl_context.h"
#include "ui/headless_host.h"
#include "ui/headless_message_presenter.h"
#include "ui/recording_callback.h"
#include "ui/value_marshalling.h"

namespace Zerapet::Vlmctl {
namespace {

// Returned for arguments that cannot be parsed. A missing environment or an unreadable
// configuration gives 1, and once the command has run the status is 0 whatever its result was.
constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "usage: vlmctl command [OPTIONS] NAME|ID [ARG...]\n"
    "       vlmctl command --list\n"
    "Each ARG is a JSON literal (1, 1.5, \"text\", true, null) or the word missing.\n"
    "options:\n"
    "  --async            run through asyncallc (the ordered queue) instead of callc\n"
    "  --own-thread       run through asyncalld (a thread of its own)\n"
    "  --yes | --no       the answer to questions (default --no)\n"
    "  --config FILE      load a configuration document first\n"
    "  --page NAME=VALUE  the page function NAME answers VALUE (a JSON literal)\n"
    "  --startup-arg TEXT the program's command-line argument (do_extra_startup)\n";

// With kCallc the call itself returns the result; the other two modes deliver it to a callback
// that RunCommandCommand waits for.
enum class CallMode { kCallc, kAsyncallc, kAsyncalld };

struct Options {
  CallMode mode = CallMode::kCallc;
  UI::QuestionAnswer answer = UI::QuestionAnswer::kNo;
  std::optional<std::string> config;
  // Kept in command-line order, and a repeated name is kept too; RunCommandCommand hands the pairs
  // to the host one by one in that order.
  std::vector<std::pair<std::u16string, Variant>> page_answers;
  std::optional<std::string> startup_argument;
  // After a successful parse this holds one to five entries.
  std::vector<std::string> words;  // NAME and its arguments
};

// Every failure prints its own message before returning nothing, so the caller only has to turn it
// into an exit status.
std::optional<Options> ParseOptions(Context& context, Arguments args) {
  Options options;
  std::size_t i = 0;
  // Options end at the first word that does not start with "--". An option placed after NAME is
  // therefore taken as one of the command's arguments, while a negative number such as -1 is not
  // mistaken for an option.
  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    const std::string& option = args[i];
    // An option that needs a value but stands last matches none of the branches below and is
    // reported as unknown.
    const bool has_value = i + 1 < args.size();
    if (option == "--async") {
      options.mode = CallMode::kAsyncallc;
    } else if (option == "--own-thread") {
      options.mode = CallMode::kAsyncalld;
    } else if (option == "--yes" || option == "--no") {
      options.answer = option == "--yes" ? UI::QuestionAnswer::kYes : UI::QuestionAnswer::kNo;
    } else if (option == "--config" && has_value) {
      options.config = args[++i];
    } else if (option == "--startup-arg" && has_value) {
      options.startup_argument = args[++i];
    } else if (option == "--page" && has_value) {
      const std::string& answer_text = args[++i];
      // Only the first equals sign splits the text, so the value may contain more of them: f="a=b"
      // gives the name f and the literal "a=b".
      const std::size_t equals = answer_text.find('=');
      // A missing equals sign and a value that is no literal both leave this empty and share one
      // message.
      const auto value = equals == std::string::npos
                             ? std::nullopt
                             : UI::ParseArgumentLiteral(answer_text.substr(equals + 1));
      if (!value) {
        context.err() << "vlmctl command: --page wants NAME=VALUE with a JSON literal\n";
        return std::nullopt;
      }
      options.page_answers.emplace_back(Utf8ToUtf16(answer_text.substr(0, equals)), *value);
    } else {
      context.err() << "vlmctl command: unknown option " << option << "\n" << kUsage;
      return std::nullopt;
    }
  }
  options.words.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  // The limit is the name plus the four arguments that a page command call takes.
  if (options.words.empty() || options.words.size() > 5) {
    context.err() << kUsage;
    return std::nullopt;
  }
  return options;
}

// Reads only the command table, so it works without an environment root.
int List(Context& context) {
  const App::CommandTable table;
  for (const auto& [id, name] : table.ById()) {
    context.out() << id << "\t" << Utf16ToUtf8(name) << "\n";
  }
  return 0;
}

// The calls go to err() while the result goes to out(), so a script can read the typed result
// alone. Recorded calls of other kinds are skipped.
void PrintPageCalls(Context& context, const UI::HeadlessHost& host) {
  for (const UI::PageCall& call : host.Calls()) {
    if (call.kind != UI::PageCallKind::kCallFunction) continue;
    context.err() << "page: " << Utf16ToUtf8(call.name) << "(";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
      context.err() << (i > 0 ? ", " : "") << UI::VariantToTypedJson(call.args[i]);
    }
    context.err() << ")\n";
  }
}

}  // namespace

int RunCommandCommand(Context& context, Arguments args) {
  if (args.size() == 1 && args[0] == "--list") return List(context);
  const std::optional<Options> options = ParseOptions(context, args);
  if (!options) return kUsageError;

  // The command value: a literal (an id such as 4, or a quoted name), else
  // the word itself as a name.
  Variant command = UI::ParseArgumentLiteral(options->words[0])
                        .value_or(Variant::BStrFromUtf8(options->words[0]));
  std::vector<Variant> values;
  // All arguments are parsed before the environment is opened, so a mistyped one ends the run
  // before anything has been loaded or executed.
  for (std::size_t i = 1; i < options->words.size(); ++i) {
    const auto value = UI::ParseArgumentLiteral(options->words[i]);
    if (!value) {
      context.err() << "vlmctl command: " << options->words[i]
                    << " is neither a JSON literal nor the word missing\n";
      return kUsageError;
    }
    values.push_back(*value);
  }
  // Arguments the caller leaves out arrive as the missing value.
  values.resize(4, Variant::Missing());

  if (context.Environment() == nullptr) return 1;
  // The program's name takes the first place, as in an ordinary argument list, which puts the
  // startup argument at index 1.
  std::vector<std::string> program_arguments = {"VlmAssistant"};
  if (options->startup_argument) program_arguments.push_back(*options->startup_argument);
  Platform::SetProcessArguments(std::move(program_arguments));
  // Done before the presenter is set, so this return has nothing to reset.
  if (options->config && !LoadConfigurationFile(context, *options->config)) return 1;

  Platform::SetMessagePresenter(
      std::make_shared<UI::HeadlessMessagePresenter>(context.err(), options->answer));
  // The host's handler below captures the table and the bindings by reference. They are declared
  // before the host so that they are destroyed after it.
  const App::CommandTable table;
  App::CommandBindings bindings;
  App::BindAssistantCommands(bindings, {});
  UI::HeadlessHost host([&](UI::IBSDialog* dialog, const Variant& cmd, const Variant& a1,
                            const Variant& a2, const Variant& a3, const Variant& a4) {
    return App::ExecuteCommand(table, bindings, dialog, cmd, a1, a2, a3, a4);
  });
  // The page's answers must be scripted before the command runs, because the command may call
  // those functions while it works.
  for (const auto& [name, value] : options->page_answers) host.ScriptFunctionResult(name, value);

  Variant result;
  if (options->mode == CallMode::kCallc) {
    result = host.Callc(command, values[0], values[1], values[2], values[3]);
  } else {
    const auto callback = UI::RecordingCallback::Make();
    if (options->mode == CallMode::kAsyncallc) {
      host.Asyncallc(callback->AsVariant(), command, values[0], values[1], values[2], values[3]);
    } else {
      host.Asyncalld(callback->AsVariant(), command, values[0], values[1], values[2], values[3]);
    }
    // The asynchronous calls return before the answer is there. Without this wait, calls() could
    // still be empty and front() would have no element to refer to.
    callback->WaitForCalls(1);
    result = callback->calls().front().result;
  }
  // Waiting here lets page calls made by tasks that outlast the result be recorded before they are
  // printed, and keeps the presenter set until those tasks are done.
  host.WaitForTasks();
  PrintPageCalls(context, host);
  context.out() << UI::VariantToTypedJson(result) << "\n";
  Platform::SetMessagePresenter(nullptr);
  return 0;
}

}  // namespace Zerapet::Vlmctl
