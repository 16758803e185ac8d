// Hosts file checks (type "host"): the hosts file must not redirect the
// bank's host names; the fix removes the lines that do.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/check_fix.h"
#include "engine/host_pattern.h"

namespace Zerapet::Assistant {

class CheckFixHost : public ICheckFix {
 public:
  CheckFixHost();
  ~CheckFixHost() override;
  CheckFixHost(const CheckFixHost&) = delete;
  CheckFixHost& operator=(const CheckFixHost&) = delete;

  // Reads the hosts file into the object: CR LF turned into LF, one LF put
  // before and after the text. -2 when it cannot be read (and nothing stays
  // loaded); 2 otherwise.
  CheckResult BeginCheck() override;
  // -2 when the loaded text holds a line redirecting the entry's host name,
  // 2 when none does, -1 when the host text makes no pattern.
  CheckResult Check(ConfigEntry& entry) override;
  // Removes every such line from the loaded text (2). -1 when no check of
  // this run loaded the hosts file, or the host text makes no pattern.
  CheckResult Fix(ConfigEntry& entry) override;
  // Writes the loaded text back over the hosts file, changed or not, with
  // CR LF line ends when the file had any; atomically, following a link.
  // -1 when no check of this run loaded the file; -2 when it cannot be
  // written.
  CheckResult EndFix() override;

 private:
  CheckResult LoadHostsFile();
  const HostPattern& PatternOf(const std::string& host);

  bool loaded_ = false;
  bool crlf_ = false;  // the file read held at least one CR LF
  HostsText content_;
  // Patterns made so far, by host text: one compilation per name and run.
  std::map<std::string, std::unique_ptr<HostPattern>, std::less<>> patterns_;
};

}  // namespace Zerapet::Assistant
