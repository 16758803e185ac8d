// vlmctl session: several page commands in one process, one JSON array per
// line on standard input and one line of typed JSON per command on standard
// output, so that a check and then its fix share the check objects' state.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_dispatch.h"
#include "app/command_table.h"
#include "app/commands/assistant_commands.h"
#include "common/utf.h"
#include "engine/check_fix.h"
#include "engine/config_document.h"
#include "platform/message_presenter.h"
#include "platform/process_arguments.h"
#include "tools/vlmctl/vlmctl_context.h"
#include "ui/headless_host.h"
#include "ui/headless_message_presenter.h"
#include "ui/recording_callback.h"
#include "ui/value_marshalling.h"

namespace Zerapet::Vlmctl {
namespace {

constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "usage: vlmctl session [--yes|--no] [--config FILE]\n"
    "Reads one JSON array per line from standard input, e.g. [\"get_data\",\"tips\"],\n"
    "and prints one line of typed JSON per command. [\"check\",\"TYPE\"] and\n"
    "[\"fix\",\"TYPE\"] check or fix the check list TYPE of the loaded document.\n";

struct Options {
  UI::QuestionAnswer answer = UI::QuestionAnswer::kNo;
  std::optional<std::string> config;
};

std::optional<Options> ParseOptions(Context& context, Arguments args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--yes" || args[i] == "--no") {
      options.answer = args[i] == "--yes" ? UI::QuestionAnswer::kYes : UI::QuestionAnswer::kNo;
    } else if (args[i] == "--config" && i + 1 < args.size()) {
      options.config = args[++i];
    } else {
      context.err() << "vlmctl session: unknown argument " << args[i] << "\n" << kUsage;
      return std::nullopt;
    }
  }
  return options;
}

std::string ErrorLine(std::string_view message) {
  return nlohmann::json{{"error", message}}.dump();
}

// A check or fix of one check list of the loaded document, through the
// framework as the named checks run it; the answer is the result code.
std::optional<std::string> RunListCommand(const nlohmann::json& line) {
  if (line.size() != 2 || !line[0].is_string() || !line[1].is_string()) return std::nullopt;
  const std::string word = line[0].get<std::string>();
  if (word != "check" && word != "fix") return std::nullopt;
  Assistant::CheckList* list = Assistant::FindCheckList(line[1].get<std::string>());
  Assistant::CheckResult result = Assistant::check_result::NotChecked;
  if (list != nullptr) {
    result = word == "check" ? Assistant::RunListCheck(*list, false) : Assistant::RunListFix(*list);
  }
  return UI::VariantToTypedJson(Variant::I4(result));
}

class Session {
 public:
  explicit Session(Context& context)
      : context_(context),
        host_([this](UI::IBSDialog* dialog, const Variant& cmd, const Variant& a1,
                     const Variant& a2, const Variant& a3, const Variant& a4) {
          return App::ExecuteCommand(table_, bindings_, dialog, cmd, a1, a2, a3, a4);
        }) {
    App::BindAssistantCommands(bindings_, {});
  }

  // One input line's answer.
  std::string Run(const std::string& text) {
    const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_array() || line.empty() || line.size() > 5) {
      return ErrorLine("each line is a JSON array: [NAME, ARG...] with at most four arguments");
    }
    if (std::optional<std::string> answer = RunListCommand(line)) return *answer;

    std::vector<Variant> values;
    for (const nlohmann::json& element : line) {
      const std::optional<Variant> value = UI::ParseArgumentLiteral(element.dump());
      if (!value) return ErrorLine("arguments are numbers, strings, true, false or null");
      values.push_back(*value);
    }
    // Arguments the caller leaves out arrive as the missing value.
    values.resize(5, Variant::Missing());
    const auto callback = UI::RecordingCallback::Make();
    host_.Asyncallc(callback->AsVariant(), values[0], values[1], values[2], values[3], values[4]);
    callback->WaitForCalls(1);
    host_.WaitForTasks();
    PrintPageCalls();
    return UI::VariantToTypedJson(callback->calls().front().result);
  }

 private:
  void PrintPageCalls() {
    for (const UI::PageCall& call : host_.Calls()) {
      if (call.kind != UI::PageCallKind::kCallFunction) continue;
      context_.err() << "page: " << Utf16ToUtf8(call.name) << "(";
      for (std::size_t i = 0; i < call.args.size(); ++i) {
        context_.err() << (i > 0 ? ", " : "") << UI::VariantToTypedJson(call.args[i]);
      }
      context_.err() << ")\n";
    }
    host_.ClearCalls();
  }

  Context& context_;
  const App::CommandTable table_;
  App::CommandBindings bindings_;
  UI::HeadlessHost host_;
};

}  // namespace

int RunSessionCommand(Context& context, Arguments args) {
  const std::optional<Options> options = ParseOptions(context, args);
  if (!options) return kUsageError;
  if (context.Environment() == nullptr) return 1;
  Platform::SetProcessArguments({"VlmAssistant"});
  if (options->config && !LoadConfigurationFile(context, *options->config)) return 1;

  Platform::SetMessagePresenter(
      std::make_shared<UI::HeadlessMessagePresenter>(context.err(), options->answer));
  {
    Session session(context);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      context.out() << session.Run(line) << std::endl;
    }
  }
  Platform::SetMessagePresenter(nullptr);
  return 0;
}

}  // namespace Zerapet::Vlmctl
