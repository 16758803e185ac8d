#include "engine/check_fix_dns.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "probes/internet_settings.h"
#include "probes/network_probes.h"

namespace Zerapet::Assistant {
namespace {

// The parts of `text` between the "|"s, an empty last part dropped ("a|"
// is one address, "a||b" keeps its empty middle part, which matches
// nothing).
std::vector<std::string_view> AcceptedAddresses(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t bar = text.find('|'); bar != std::string_view::npos;
       bar = text.find('|', start)) {
    parts.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

CheckResult CheckFixDns::Check(ConfigEntry& entry) {
  if (System::IsProxyEnabled(nullptr) != 0) return check_result::NotPossible;
  const std::vector<std::string_view> accepted = AcceptedAddresses(entry.GetAttribute("ip"));
  const std::vector<std::string> resolved = System::ResolveHostIPv4(entry.text);
  if (resolved.empty()) return check_result::Failed;
  const bool all_accepted =
      std::all_of(resolved.begin(), resolved.end(), [&accepted](const std::string& address) {
        return std::find(accepted.begin(), accepted.end(), address) != accepted.end();
      });
  return all_accepted ? check_result::Passed : check_result::Failed;
}

CheckResult CheckFixDns::Fix(ConfigEntry& /*entry*/) { return check_result::NotPossible; }

}  // namespace Zerapet::Assistant
