// The command line of VlmAssistant:
//   [--automation] [--root DIR] [--report-ready WHERE] [--report-shown WHERE] [ARGUMENT]
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Zerapet::Program {

struct ProgramOptions {
  // Let a WebDriver session drive the window.
  bool automation = false;
  // The environment root chosen with --root; none: $VLM_ROOT or the default.
  std::optional<std::filesystem::path> root;
  // For start-up measurements: where to report (a descriptor number or a
  // path) when the page's first full check has been drawn complete, and when
  // the page has loaded with its check list drawn, before the check.
  std::optional<std::string> report_ready;
  std::optional<std::string> report_shown;
  // The program path followed by the arguments that are not options, as
  // "do_extra_startup" reads them.
  std::vector<std::string> process_arguments;
  // What a restart passes to the new instance: the chosen root, then the
  // page's arguments; the test hooks (--automation, --report-*) stay behind.
  std::vector<std::string> restart_arguments;
};

// Parses argv (the program path first). Options may stand anywhere; "--"
// ends them. Nothing, with the reason in `error`, for an unknown option or an
// option without its value.
std::optional<ProgramOptions> ParseProgramOptions(std::span<const std::string> argv,
                                                  std::string& error);

}  // namespace Zerapet::Program
