// The installation of an item: its installers, then the repair of whichever
// of its detect entries still do not pass.
#pragma once

#include <cstdint>

#include "engine/check_fix.h"
#include "net/win_http_agent.h"

namespace Zerapet::Assistant {

// Runs every installer of the item (their answers are not used: a failed
// installer does not stop the installation), then checks each detect entry
// and repairs it when it does not pass. The first repair that fails ends
// the installation with its answer; 2 otherwise. Downloads report to
// `callback` (none: no reports) with `context` as their parameter.
CheckResult RunItemInstall(CheckItem& item, Network::DownloadCallback callback,
                           std::int32_t context);

// The installation "do_fix" and "do_install" run, reporting to `callback`
// with context 0. Under WOW64 the whole item; otherwise only the installers
// whose "bit" is not "64", and no detect entry.
CheckResult InstallItemForThisSystem(CheckItem& item, Network::DownloadCallback callback);

}  // namespace Zerapet::Assistant
