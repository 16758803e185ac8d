#include "ukey/key_presence.h"

#include <optional>
#include <utility>

#include "common/utf.h"
#include "platform/trace.h"

namespace Zerapet::UKey {
namespace {

// What one re-check tells the page.
struct PageReport {
  int unplugged = 0;  // keys gone, each reported
  std::optional<std::string> plugged_type;
};

void TraceKeyChange(std::u16string_view vendor, bool plugged) {
  Platform::TraceWrite("检测到" + Utf16ToUtf8(vendor) +
                       (plugged ? "Key插入...\r\n" : "Key弹出...\r\n"));
}

// The adapters' part, under their lock.
PageReport CheckAdapters(const KeyAdapterMap& by_type, RecheckOutcome& outcome) {
  PageReport report;
  outcome = RecheckOutcome::kWholeMap;
  for (const auto& [type, adapter] : by_type) {
    adapter->Reload();
    const bool was_plugged = adapter->IsPlugged() != 0;
    KeyText vendor{};
    if (adapter->GetVendorName(vendor) < 0) {
      adapter->Unload();
      continue;
    }
    const bool plugged = adapter->Detect() != 0;
    adapter->Unload();
    if (plugged && !was_plugged) {
      TraceKeyChange(KeyTextView(vendor), true);
      report.plugged_type = type;
      outcome = RecheckOutcome::kEndedAtPlug;
      return report;
    }
    if (!plugged && was_plugged) {
      TraceKeyChange(KeyTextView(vendor), false);
      ++report.unplugged;
    }
  }
  return report;
}

}  // namespace

RecheckOutcome RecheckKeyPresence(KeyAdapters& adapters, IKeyPresencePage* page) {
  RecheckOutcome outcome = RecheckOutcome::kWholeMap;
  const PageReport report =
      adapters.Use([&](const KeyAdapterMap& by_type) { return CheckAdapters(by_type, outcome); });
  if (page != nullptr) {
    for (int i = 0; i < report.unplugged; ++i) page->OnKeyUnplugged();
    if (report.plugged_type) page->OnKeyPlugged(Utf8ToUtf16(*report.plugged_type));
  }
  return outcome;
}

KeyPresenceWatch::KeyPresenceWatch(std::function<RecheckOutcome()> recheck,
                                   std::chrono::milliseconds delay)
    : recheck_(std::move(recheck)), delay_(delay), timer_([this] { RunRechecks(); }) {}

void KeyPresenceWatch::OnDeviceChange() {
  ++pending_events_;
  timer_.Start(delay_);
}

void KeyPresenceWatch::RunRechecks() {
  // Events arriving while the re-checks run (page calls pump the loop) arm
  // the timer again and are counted afresh.
  const int events = std::exchange(pending_events_, 0);
  for (int i = 0; i < events; ++i) {
    if (recheck_() != RecheckOutcome::kEndedAtPlug) break;
  }
}

}  // namespace Zerapet::UKey
