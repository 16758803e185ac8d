#include "engine/check_fix_url.h"

#include "common/utf.h"
#include "net/url_parts.h"
#include "platform/tcp_connect.h"

namespace Zerapet::Assistant {

CheckResult CheckFixUrl::Check(ConfigEntry& entry) {
  const auto parts = Network::CrackUrl(Utf8ToUtf16(entry.text));
  if (!parts || parts->host.empty()) return check_result::Failed;
  // The connection goes to the host itself, never through a proxy, and
  // waits for it as long as Windows' connect does.
  return Platform::CanConnectTcp(Utf16ToUtf8(parts->host), parts->port,
                                 Platform::kWindowsConnectTimeout)
             ? check_result::Passed
             : check_result::Failed;
}

CheckResult CheckFixUrl::Fix(ConfigEntry& /*entry*/) { return check_result::NotPossible; }

}  // namespace Zerapet::Assistant
