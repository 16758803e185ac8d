#include "app/install_progress.h"

#include <atomic>

namespace Zerapet::App {
namespace {

// The reporters of the live ProgressPage. Downloads call back on the thread
// that runs them, the one that holds the ProgressPage.
std::atomic<UI::ItemDownloadProgressReporter*> item_reporter{nullptr};
std::atomic<UI::UpdateDownloadProgressReporter*> update_reporter{nullptr};

UI::DownloadProgress PageRecordOf(const Network::DownloadProgress& progress) {
  UI::DownloadProgress record;
  record.bytes_received = progress.received;
  record.total_bytes = progress.total;
  record.percent = static_cast<std::int32_t>(progress.percent);
  record.success = progress.ok;
  return record;
}

void ReportItemProgress(const Network::DownloadProgress* progress) {
  if (progress == nullptr) return;
  if (UI::ItemDownloadProgressReporter* reporter = item_reporter.load()) {
    reporter->Report(PageRecordOf(*progress));
  }
}

void ReportUpdateProgress(const Network::DownloadProgress* progress) {
  if (progress == nullptr) return;
  if (UI::UpdateDownloadProgressReporter* reporter = update_reporter.load()) {
    reporter->Report(PageRecordOf(*progress));
  }
}

}  // namespace

Network::DownloadCallback ItemProgressCallback() { return &ReportItemProgress; }
Network::DownloadCallback UpdateProgressCallback() { return &ReportUpdateProgress; }

ProgressPage::ProgressPage(UI::IBSDialog* dialog) {
  if (dialog != nullptr) {
    item_ = std::make_unique<UI::ItemDownloadProgressReporter>(*dialog);
    update_ = std::make_unique<UI::UpdateDownloadProgressReporter>(*dialog);
  }
  previous_item_ = item_reporter.exchange(item_.get());
  previous_update_ = update_reporter.exchange(update_.get());
}

ProgressPage::~ProgressPage() {
  item_reporter.store(previous_item_);
  update_reporter.store(previous_update_);
}

}  // namespace Zerapet::App
