#include "ui/download_progress.h"

#include <cstdlib>

#include "ui/current_install_index.h"
#include "ui/page_calls.h"

namespace Zerapet::UI {

DownloadDecision DownloadProgressReporter::Report(const DownloadProgress& progress) {
  const std::int32_t percent = progress.percent;
  const std::int64_t moved =
      static_cast<std::int64_t>(percent) - static_cast<std::int64_t>(last_reported_.load());
  if (percent == 0 || std::llabs(moved) > 1) {
    SetProgress(dialog_, percent, ItemIndex(), progress.success);
    last_reported_.store(percent);
  }
  return DownloadDecision::kContinue;
}

std::int32_t ItemDownloadProgressReporter::ItemIndex() const { return CurrentInstallIndex.load(); }

}  // namespace Zerapet::UI
