/*
 * Keeps one helper process per script and exchanges messages for single answer lines with it. The
 * first FindProxy starts the process and sends the script through Load; later calls reuse it and
 * send only the URL and host. A failed load or a missing answer sets broken_, after which
 * FindProxy returns nothing at once. An answer line that is not a result loses only that request,
 * and the process stays in use.
 */
#include "net/pac_evaluator.h"

#include <filesystem>
#include <system_error>

#include "net/pac_protocol.h"
#include "platform/child_process.h"
#include "platform/host_environment.h"
#include "platform/self_process.h"
#include "platform/trace.h"

namespace Zerapet::Network {

std::string DefaultPacEvaluatorProgram() {
  if (auto named = Platform::HostEnvironmentVariable(kPacEvaluatorVariable)) {
    // An empty variable counts as unset. A non-empty one is returned as it stands, without looking
    // for the file.
    if (!named->empty()) return *named;
  }
  const auto own = Platform::OwnExecutablePath();
  if (!own) return {};
  const std::filesystem::path beside =
      std::filesystem::path(Platform::ExecutableFolder(*own)) / kPacEvaluatorName;
  // With an error_code, a path that cannot be examined gives an empty result instead of an
  // exception.
  std::error_code error;
  return std::filesystem::is_regular_file(beside, error) ? beside.string() : std::string();
}

PacScript::PacScript(PacEvaluatorOptions options, std::string script)
    : options_(std::move(options)), script_(std::move(script)) {}

// Defined here because unique_ptr needs the complete ChildProcess type, which the header only
// declares.
PacScript::~PacScript() = default;

bool PacScript::Load() {
  if (options_.program.empty()) {
    Platform::TraceFormat("proxy script: no evaluator program\n");
    broken_ = true;
    return false;
  }
  evaluator_ = Platform::ChildProcess::Start(options_.program, {options_.program});
  // One deadline covers sending and reading together, so a slow send leaves less time for the
  // answer.
  const auto deadline = std::chrono::steady_clock::now() + options_.time_limit;
  const std::optional<std::string> answer =
      evaluator_ && evaluator_->Send(PacScriptMessage(script_), deadline)
          ? evaluator_->ReadLine(deadline)
          : std::nullopt;
  // An empty optional compares unequal to the text, so a failed start, a failed send and a timeout
  // all fall through to the failure path.
  if (answer == kPacAnswerOk) return true;
  Platform::TraceFormat("proxy script: not loaded: %s\n",
                        answer ? answer->c_str() : "no answer in time");
  evaluator_.reset();
  broken_ = true;
  return false;
}

std::optional<PacDecision> PacScript::FindProxy(std::string_view url, std::string_view host) {
  if (broken_) return std::nullopt;
  if (evaluator_ == nullptr && !Load()) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + options_.time_limit;
  const std::optional<std::string> answer = evaluator_->Send(PacFindMessage(url, host), deadline)
                                                ? evaluator_->ReadLine(deadline)
                                                : std::nullopt;
  if (!answer) {
    // Looping or gone: the process is ended and the script given up.
    Platform::TraceFormat("proxy script: no answer in time\n");
    // Keeping the process would let a late answer be read as the reply to the next request.
    evaluator_.reset();
    broken_ = true;
    return std::nullopt;
  }
  if (!answer->starts_with(kPacAnswerResult)) {
    Platform::TraceFormat("proxy script: %s\n", answer->c_str());
    return std::nullopt;
  }
  return ParsePacResult(std::string_view(*answer).substr(kPacAnswerResult.size()));
}

}  // namespace Zerapet::Network
