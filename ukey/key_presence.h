// The key-presence re-check: asks each key adapter whether its key is
// attached now and tells the page when a key has come or gone. And the
// application's device-change callback that runs it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/loop_timer.h"
#include "ukey/key_adapters.h"

namespace Zerapet::UKey {

// The page functions the re-check calls; their answers are of no interest.
class IKeyPresencePage {
 public:
  virtual ~IKeyPresencePage() = default;
  // "onKeyPlugged" with the key-type name.
  virtual void OnKeyPlugged(std::u16string_view key_type) = 0;
  // "onKeyUnplugged" without arguments.
  virtual void OnKeyUnplugged() = 0;
};

enum class RecheckOutcome {
  kWholeMap,     // every adapter was looked at
  kEndedAtPlug,  // a plugged key was reported; later adapters wait
};

// Each adapter in map order ("wdc_Yjkey" first): its library loaded, its
// previous state, its maker's name, a fresh scan, the library freed. A key
// plugged now and not before is traced and reported with onKeyPlugged, and
// the re-check ends there; a key gone is traced and reported with
// onKeyUnplugged, and the re-check goes on. The page is called after the
// adapters are released, so that a page call waiting for the UI thread
// never holds them. `page` may be null (nothing is called).
RecheckOutcome RecheckKeyPresence(KeyAdapters& adapters, IKeyPresencePage* page);

// The application's device-change callback. A real plug or pull-out brings
// several device events within milliseconds; the first arms a timer and the
// ones up to its expiry join it, so the burst costs one re-check 500 ms
// after its first event instead of one blocking sleep and re-check each.
// No event is dropped: when a re-check ended at a plug with later adapters
// not looked at, each further event of the burst runs the re-check it would
// have run, until one ends without a plug. Lives on the thread whose loop
// delivers the events.
class KeyPresenceWatch {
 public:
  static constexpr std::chrono::milliseconds kSettleDelay{500};

  // `recheck` runs the re-check (RecheckKeyPresence with the application's
  // adapters and page).
  explicit KeyPresenceWatch(std::function<RecheckOutcome()> recheck,
                            std::chrono::milliseconds delay = kSettleDelay);

  // One device event (its parameters are not looked at).
  void OnDeviceChange();

 private:
  void RunRechecks();

  std::function<RecheckOutcome()> recheck_;
  std::chrono::milliseconds delay_;
  int pending_events_ = 0;
  Platform::LoopTimer timer_;
};

}  // namespace Zerapet::UKey
