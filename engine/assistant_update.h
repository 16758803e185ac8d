// The assistant's own update, described by the application information of
// the configuration document (AppInfoItem).
#pragma once

#include "net/win_http_agent.h"

namespace Zerapet::Assistant {

struct UpdateCheck {
  bool available = false;   // a detect entry of the application information fails
  bool imperative = false;  // its "imperative" is "true" or "1", in any case
};

// Checks the application information's detect entries, stopping at the
// first that fails.
UpdateCheck CheckAssistantUpdate();

// Installs the application information as an item, reporting its downloads
// to `callback`; true when the installation answers 2 and the update is no
// longer wanted afterwards.
bool InstallAssistantUpdate(Network::DownloadCallback callback);

}  // namespace Zerapet::Assistant
