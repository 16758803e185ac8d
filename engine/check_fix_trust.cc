#include "engine/check_fix_trust.h"

#include <cstdint>
#include <string>

#include "common/utf.h"
#include "probes/internet_settings.h"

namespace Zerapet::Assistant {
namespace {

constexpr std::int32_t kTrustedSitesZone = 2;

bool IsTrusted(const std::u16string& address) {
  return System::GetUrlZone(address) == kTrustedSitesZone;
}

}  // namespace

CheckResult CheckFixTrust::Check(ConfigEntry& entry) {
  return IsTrusted(Utf8ToUtf16(entry.text)) ? check_result::Passed : check_result::Failed;
}

CheckResult CheckFixTrust::Fix(ConfigEntry& entry) {
  const std::u16string address = Utf8ToUtf16(entry.text);
  if (IsTrusted(address)) return check_result::Passed;
  return System::AddTrustedSite(address) ? check_result::Passed : check_result::Failed;
}

}  // namespace Zerapet::Assistant
