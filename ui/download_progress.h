// The progress reporters that downloads call back: one for items of the
// configuration, one for the assistant's own update. Each passes the
// percentage to the page's "setProgress" when it moved by more than 1 since
// the last report, or is 0.
#pragma once

#include <atomic>
#include <cstdint>

#include "ui/bs_dialog.h"

namespace Zerapet::UI {

// What a download reports, fields in the downloader's order.
struct DownloadProgress {
  std::uintptr_t downloader_context = 0;  // the downloader's own
  std::uintptr_t downloader_request = 0;  // the downloader's own
  std::uint64_t bytes_received = 0;
  std::uint64_t total_bytes = 0;
  std::int32_t percent = 0;
  bool success = false;
  std::uintptr_t downloader_data = 0;  // the downloader's own
};

enum class DownloadDecision { kContinue, kCancel };

class DownloadProgressReporter {
 public:
  DownloadDecision Report(const DownloadProgress& progress);

 protected:
  explicit DownloadProgressReporter(IBSDialog& dialog) : dialog_(dialog) {}
  ~DownloadProgressReporter() = default;
  // The page index the report names.
  virtual std::int32_t ItemIndex() const = 0;

 private:
  IBSDialog& dialog_;
  std::atomic<std::int32_t> last_reported_{0};
};

// Reports for the item whose download runs now (CurrentInstallIndex).
class ItemDownloadProgressReporter final : public DownloadProgressReporter {
 public:
  explicit ItemDownloadProgressReporter(IBSDialog& dialog) : DownloadProgressReporter(dialog) {}

 private:
  std::int32_t ItemIndex() const override;
};

// Reports for the assistant's own update (index -1).
class UpdateDownloadProgressReporter final : public DownloadProgressReporter {
 public:
  explicit UpdateDownloadProgressReporter(IBSDialog& dialog) : DownloadProgressReporter(dialog) {}

 private:
  std::int32_t ItemIndex() const override { return -1; }
};

}  // namespace Zerapet::UI
