// Runs a real program (vlmctl) and collects what it printed.
#pragma once

#include <string>
#include <vector>

namespace Zerapet::Testing {

struct ProcessResult {
  int exit_code = -1;  // -1 when the program could not run or was killed
  std::string out;
  std::string err;
};

// Runs `program` with `args`; `input` is written to its standard input.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {});

// The vlmctl built with the tests (from $VLMCTL, set by CTest).
std::string VlmctlPath();
ProcessResult RunVlmctl(const std::vector<std::string>& args, const std::string& input = {});

}  // namespace Zerapet::Testing
