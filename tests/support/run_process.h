// Runs a real program (vlmctl) and collects what it printed; keeps a server
// program running beside a test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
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

// A loopback port nothing listens on right now (the kernel's choice for a
// socket bound to port 0); 0 when there is none.
std::uint16_t FreeLoopbackPort();

// A program running beside the tests, such as a server, that is no program
// of ours: it gets this process's environment less LD_PRELOAD, so that the
// sanitizer preloads stay away from it. Ended with SIGTERM, and waited for,
// when the object goes.
class BackgroundProcess {
 public:
  // Starts `argv` (argv[0] a full path). With `capture_output` its standard
  // output is a pipe that FirstLine reads; otherwise it is this process's.
  explicit BackgroundProcess(const std::vector<std::string>& argv, bool capture_output = false);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The first line the program writes, without its newline; empty when it
  // closes its output first. Closes the pipe: later output goes nowhere.
  std::string FirstLine();
  // Waits until something accepts connections on the loopback `port`; false
  // when the program ends first or `limit` passes.
  bool WaitForPort(std::uint16_t port, std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int output_ = -1;  // read end of the output pipe
};

}  // namespace Zerapet::Testing
