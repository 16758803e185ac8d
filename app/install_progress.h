// The download progress callbacks that installations hand to their
// downloads: the item reporter (the page index in CurrentInstallIndex) and
// the update reporter (index -1), each reaching the page's "setProgress"
// through the page that runs the installation.
#pragma once

#include <memory>

#include "net/win_http_agent.h"
#include "ui/bs_dialog.h"
#include "ui/download_progress.h"

namespace Zerapet::App {

// The callbacks to pass to RunItemInstall and its kind; they report to the
// page of the live ProgressPage and do nothing without one.
Network::DownloadCallback ItemProgressCallback();
Network::DownloadCallback UpdateProgressCallback();

// While it lives, the two callbacks report to `dialog`'s page (none: they
// report nowhere). Installations run one at a time on the background
// worker, so one is alive at a time; a second replaces the first until it
// ends.
class ProgressPage {
 public:
  explicit ProgressPage(UI::IBSDialog* dialog);
  ~ProgressPage();
  ProgressPage(const ProgressPage&) = delete;
  ProgressPage& operator=(const ProgressPage&) = delete;

 private:
  std::unique_ptr<UI::ItemDownloadProgressReporter> item_;
  std::unique_ptr<UI::UpdateDownloadProgressReporter> update_;
  UI::ItemDownloadProgressReporter* previous_item_ = nullptr;
  UI::UpdateDownloadProgressReporter* previous_update_ = nullptr;
};

}  // namespace Zerapet::App
