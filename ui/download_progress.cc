#include "ui/download_progress.h"

#include <cstdlib>

#include "ui/current_install_index.h"
#include "ui/page_calls.h"

namespace Zerapet::UI {

DownloadDecision DownloadProgressReporter::Report(const DownloadProgress& progress) {
  const std::int32_t percent = progress.percent;
  const std::int64_t moved =
      static_cast<std::int64_t>(percent) - static_cast<std::int64_t>(last_reported_.load());
  // The end of a download always reaches the page (from 99 % it moves only one point),
  // or its bar would stop short and never read the download's end.
  const bool finished = percent == 100 && moved != 0;
  if (percent == 0 || std::llabs(moved) > 1 || finished) {
    SetProgress(dialog_, percent, ItemIndex(), progress.success);
    last_reported_.store(percent);
  }
  return DownloadDecision::kContinue;
}

std::int32_t ItemDownloadProgressReporter::ItemIndex() const { return CurrentInstallIndex.load(); }

}  // namespace Zerapet::UI
