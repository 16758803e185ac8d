// A helper program run as a child process that this process talks to over
// its standard input and output, with a deadline on every exchange, so that
// a child that hangs can be given up and killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_descriptor.h"

namespace Zerapet::Platform {

class ChildProcess {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Starts `program` (a host path; argv[0] included in `argv`) with this
  // process's environment and standard error, its standard input and output
  // joined to this object. Null when it cannot start.
  static std::unique_ptr<ChildProcess> Start(const std::string& program,
                                             const std::vector<std::string>& argv);

  // Kills the child when it still runs, and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes all of `bytes` to the child's input. False when the child went
  // away or does not take them before `deadline` (never a SIGPIPE).
  bool Send(std::string_view bytes, Deadline deadline);

  // The next line of the child's output, without its '\n'. Nothing at the
  // end of its output, on an error, or when no whole line arrived before
  // `deadline`.
  std::optional<std::string> ReadLine(Deadline deadline);

 private:
  ChildProcess(pid_t pid, FileDescriptor channel) : pid_(pid), channel_(std::move(channel)) {}

  pid_t pid_;
  FileDescriptor channel_;  // our end of a socket pair (no SIGPIPE on a closed peer)
  std::string pending_;     // bytes read past the last line handed out
};

}  // namespace Zerapet::Platform
