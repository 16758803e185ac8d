#include "app/program/program_options.h"

namespace Zerapet::Program {

std::optional<ProgramOptions> ParseProgramOptions(std::span<const std::string> argv,
                                                  std::string& error) {
  ProgramOptions options;
  if (argv.empty()) return options;
  options.process_arguments.push_back(argv[0]);
  bool options_ended = false;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    if (options_ended || !word.starts_with("--")) {
      options.process_arguments.push_back(word);
    } else if (word == "--") {
      options_ended = true;
    } else if (word == "--automation") {
      options.automation = true;
    } else if (word == "--root" && i + 1 < argv.size()) {
      options.root = argv[++i];
    } else if (word.starts_with("--root=") && word.size() > 7) {
      options.root = word.substr(7);
    } else if (word == "--report-ready" && i + 1 < argv.size()) {
      options.report_ready = argv[++i];
    } else if (word == "--report-shown" && i + 1 < argv.size()) {
      options.report_shown = argv[++i];
    } else {
      error = "unknown option " + word;
      return std::nullopt;
    }
  }
  if (options.root) {
    options.restart_arguments = {"--root", options.root->string()};
  }
  if (options.process_arguments.size() > 1) {
    options.restart_arguments.emplace_back("--");
    options.restart_arguments.insert(options.restart_arguments.end(),
                                     options.process_arguments.begin() + 1,
                                     options.process_arguments.end());
  }
  return options;
}

}  // namespace Zerapet::Program
