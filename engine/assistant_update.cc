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
  return RunItemInstall(TheConfigDocument().AppInfoItem(), callback, 0) == check_result::Passed;
}

}  // namespace Zerapet::Assistant
