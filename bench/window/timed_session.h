// `vlmctl session` as a real process, each answer line timed as it arrives: the commands
// are all written at once, the session runs them one after the other, so the time between
// two answers is the second command's own time.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Zerapet::Bench {

struct TimedSession {
  // For each command, the milliseconds from the previous answer (the first: from the
  // process start, which includes the program's start and the document's load).
  std::vector<double> command_ms;
  std::vector<std::string> answers;  // the answer lines, as vlmctl printed them
  double total_ms = 0;               // process start to its last answer
};

// `argv`: vlmctl and its arguments up to "session" and its options; `commands`: one JSON
// array each. Nothing when the program cannot run or does not answer every command.
std::optional<TimedSession> RunTimedSession(const std::vector<std::string>& argv,
                                            const std::vector<std::string>& commands);

}  // namespace Zerapet::Bench
