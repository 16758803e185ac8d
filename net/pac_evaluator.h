// Runs a proxy configuration script's FindProxyForURL in the script
// evaluator, a helper program of its own (vlm-pac-eval): a script that loops
// is abandoned at the time limit by ending that process, which nothing else
// shares.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/pac_result.h"

namespace Zerapet::Platform {
class ChildProcess;
}

namespace Zerapet::Network {

// The evaluator's program file name.
inline constexpr const char* kPacEvaluatorName = "vlm-pac-eval";
// Environment variable naming the evaluator's path (tests, a build tree).
inline constexpr const char* kPacEvaluatorVariable = "VLM_PAC_EVALUATOR";

struct PacEvaluatorOptions {
  std::string program;  // host path of vlm-pac-eval
  // How long loading the script, or one FindProxyForURL, may take.
  std::chrono::milliseconds time_limit{5000};
};

// $VLM_PAC_EVALUATOR, else vlm-pac-eval beside this process's program;
// empty when neither exists.
std::string DefaultPacEvaluatorProgram();

// One script, loaded once into an evaluator process that stays for the
// following requests.
class PacScript {
 public:
  PacScript(PacEvaluatorOptions options, std::string script);
  ~PacScript();
  PacScript(const PacScript&) = delete;
  PacScript& operator=(const PacScript&) = delete;

  // What FindProxyForURL(url, host) chooses. Nothing when the script does
  // not compile, throws, gives no usable entry or runs past the time limit;
  // a script that failed to load, or ran past its limit, is not run again.
  std::optional<PacDecision> FindProxy(std::string_view url, std::string_view host);

  // False once the script is given up.
  bool usable() const { return !broken_; }

 private:
  bool Load();

  PacEvaluatorOptions options_;
  std::string script_;
  std::unique_ptr<Platform::ChildProcess> evaluator_;
  bool broken_ = false;
};

}  // namespace Zerapet::Network
