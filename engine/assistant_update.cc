#include "engine/assistant_update.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/check_fix.h"
#include "engine/config_document.h"
#include "engine/item_installation.h"

namespace Zerapet::Assistant {

UpdateCheck CheckAssistantUpdate() {
  CheckItem& app_info = TheConfigDocument().AppInfoItem();
  UpdateCheck check;
  check.available = RunItemCheck(app_info, true) != check_result::Passed;
  std::string imperative = app_info.GetAttribute("imperative");
  std::transform(imperative.begin(), imperative.end(), imperative.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  check.imperative = imperative == "true" || imperative == "1";
  return check;
}

bool InstallAssistantUpdate(Network::DownloadCallback callback) {
  CheckItem& app_info = TheConfigDocument().AppInfoItem();
  if (RunItemInstall(app_info, callback, 0) != check_result::Passed) return false;
  // An installation that leaves the update still wanted (a detect entry that
  // no object checks, or that its setup program did not change) would have
  // the restarted program offer it again, restart after restart.
  return RunItemCheck(app_info, true) == check_result::Passed;
}

}  // namespace Zerapet::Assistant
