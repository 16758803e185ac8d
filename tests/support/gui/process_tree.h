// Memory of a program together with the processes it started (WebKit's web and network
// processes), read from /proc.
#pragma once

#include <string>
#include <vector>

namespace Zerapet::Testing {

// `root_pid` and every process descended from it that is alive now.
std::vector<int> ProcessTree(int root_pid);

// Resident memory (VmRSS) of one process in KiB; 0 when it is gone.
long ProcessRssKib(int pid);

// The sum of VmRSS over ProcessTree(root_pid), in KiB.
long ProcessTreeRssKib(int root_pid);

// One line per process of ProcessTree(root_pid): its pid, name, state and
// what it waits in (/proc's comm, stat and wchan), for a report of a hang.
std::string DescribeProcessTree(int root_pid);

}  // namespace Zerapet::Testing
