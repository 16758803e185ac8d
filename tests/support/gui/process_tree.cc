/*
 * Scans /proc once for parent links and walks down from the root to list its descendants; the
 * memory sum and the hang report both run over that list. Processes can end between the scan and
 * the later reads, so a file that cannot be read gives no parent, 0 KiB or empty text instead of
 * an error.
 */
#include "tests/support/gui/process_tree.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace Zerapet::Testing {
namespace {

// The whole text must be a number: "42" gives 42, while "42a" and "" give nothing. ProcessTree
// uses this to skip the entries of /proc that are not processes.
std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The parent of `pid` from /proc/PID/stat; the command name (field 2) may hold spaces
// and parentheses, so fields are counted after its last ')'.
std::optional<int> ParentOf(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // For "7 (a) b) S 3 ..." this holds " S 3 ...", so the state is S and the parent 3.
  std::istringstream rest(line.substr(close + 1));
  std::string state, parent;
  rest >> state >> parent;
  return ParseInt(parent);
}

}  // namespace

std::vector<int> ProcessTree(int root_pid) {
  std::multimap<int, int> children;  // parent -> child
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const auto pid = ParseInt(entry.path().filename().string());
    if (!pid) continue;
    if (const auto parent = ParentOf(*pid)) children.emplace(*parent, *pid);
  }
  std::vector<int> tree;
  // A root that has ended gives an empty list, so sums over it are 0.
  if (!std::filesystem::exists("/proc/" + std::to_string(root_pid), ec)) return tree;
  tree.push_back(root_pid);
  // The list grows while it is walked, hence the index: push_back may invalidate iterators. With
  // links 1 to 2, 1 to 3 and 2 to 4, starting at 1 visits 1, then 2 and 3, then 4.
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const auto [first, last] = children.equal_range(tree[i]);
    for (auto it = first; it != last; ++it) tree.push_back(it->second);
  }
  return tree;
}

// A process without a VmRSS line, such as a kernel thread, also counts as 0.
long ProcessRssKib(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("VmRSS:", 0) != 0) continue;
    std::istringstream value(line.substr(6));
    long kib = 0;
    value >> kib;
    return kib;
  }
  return 0;
}

// Pages shared between processes are counted once for each of them, so the total can exceed the
// memory really in use.
long ProcessTreeRssKib(int root_pid) {
  long total = 0;
  for (const int pid : ProcessTree(root_pid)) total += ProcessRssKib(pid);
  return total;
}

std::string DescribeProcessTree(int root_pid) {
  std::string lines;
  for (const int pid : ProcessTree(root_pid)) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/";
    std::string name;
    std::string wait_channel;
    std::getline(std::ifstream(folder + "comm"), name);
    std::getline(std::ifstream(folder + "wchan"), wait_channel);
    // stat reads "pid (comm) S ...": the state follows the name's closing parenthesis.
    std::string stat;
    std::getline(std::ifstream(folder + "stat"), stat);
    const auto close = stat.rfind(')');
    const std::string state = close != std::string::npos && close + 2 < stat.size()
                                  ? stat.substr(close + 2, 1)
                                  : std::string("?");
    lines += "  " + std::to_string(pid) + " " + name + " " + state + " " + wait_channel + "\n";
  }
  return lines;
}

}  // namespace Zerapet::Testing
