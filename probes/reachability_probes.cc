// ProbeUrl, ProbePublicSite and ProbeConfigServer: a GET through the
// process's one HTTP agent on a thread of its own, waited for at most the
// probe's time limit.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "net/assistant_http.h"
#include "net/config_loader.h"
#include "platform/trace.h"
#include "probes/internet_settings_registry.h"
#include "probes/network_probes.h"

namespace Zerapet::System {
namespace {

constexpr std::u16string_view kSettingsKey = u"Software\\Zerapet\\VlmAssistant\\Settings";

// The outcome of one probe thread, shared by the thread and its caller.
class ProbeOutcome {
 public:
  void Finish(std::uint32_t exit_code) {
    {
      const std::lock_guard lock(mutex_);
      exit_code_ = exit_code;
      finished_ = true;
    }
    ended_.notify_all();
  }
  // The exit code, or nothing when the thread did not end within `limit`.
  std::optional<std::uint32_t> WaitFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (!ended_.wait_for(lock, limit, [this] { return finished_; })) return std::nullopt;
    return exit_code_;
  }
  bool finished() {
    const std::lock_guard lock(mutex_);
    return finished_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool finished_ = false;
  std::uint32_t exit_code_ = 0;
};

// Probe threads that ran past their limit: each was asked to stop and ends
// on its own once its request notices (within about a second). They are
// joined when the process ends, before the agent they use goes away.
class AbandonedProbes {
 public:
  void Add(std::jthread thread, std::shared_ptr<ProbeOutcome> outcome) {
    const std::lock_guard lock(mutex_);
    // Threads that have ended are joined now (at once) and forgotten.
    std::erase_if(probes_, [](Probe& probe) { return probe.outcome->finished(); });
    probes_.push_back({std::move(thread), std::move(outcome)});
  }

 private:
  struct Probe {
    std::jthread thread;  // asks to stop and joins when it goes
    std::shared_ptr<ProbeOutcome> outcome;
  };
  std::mutex mutex_;
  std::vector<Probe> probes_;
};

AbandonedProbes& Abandoned() {
  // Made after the agent, so that at exit the threads are joined before the
  // agent is destroyed.
  static AbandonedProbes* const probes = [] {
    static_cast<void>(Network::SharedAssistantHttp());
    static AbandonedProbes instance;
    return &instance;
  }();
  return *probes;
}

}  // namespace

std::u16string PublicSiteUrl() {
  Platform::RegistryKey key;
  if (internet_settings_registry::OpenKey(Platform::RegistryRoot::kCurrentUser, kSettingsKey,
                                          key) == Win32Error::kSuccess) {
    const auto url = internet_settings_registry::ReadString(key, kPublicSiteUrlValue);
    if (url && !url->empty()) return *url;
  }
  return std::u16string(kDefaultPublicSiteUrl);
}

std::uint32_t ProbeUrl(std::u16string_view url, std::stop_token stop) {
  Network::AssistantHttp* agent = Network::SharedAssistantHttp();
  if (agent == nullptr) return 0;
  std::string body;
  // Any answer of the server, an error status included, is a 0 result.
  return Succeeded(agent->Get(url, body, std::move(stop))) ? 1 : 0;
}

std::int32_t ProbeUrlWithin(std::u16string_view url, std::uint32_t time_limit_ms) {
  AbandonedProbes& abandoned = Abandoned();
  auto outcome = std::make_shared<ProbeOutcome>();
  std::jthread thread;
  try {
    thread = std::jthread([outcome, address = std::u16string(url)](std::stop_token stop) {
      outcome->Finish(ProbeUrl(address, std::move(stop)));
    });
  } catch (const std::system_error&) {
    Platform::TraceWrite("create thread failed.\r\n");
    return 0;
  }
  if (const auto exit_code = outcome->WaitFor(std::chrono::milliseconds(time_limit_ms))) {
    return static_cast<std::int32_t>(*exit_code);
  }
  // Past the limit: the request is cancelled and leaves the agent free for
  // the next caller; the answer does not wait for that.
  thread.request_stop();
  abandoned.Add(std::move(thread), std::move(outcome));
  return 0;
}

std::int32_t ProbePublicSite(std::uint32_t time_limit_ms) {
  return ProbeUrlWithin(PublicSiteUrl(), time_limit_ms);
}

std::int32_t ProbeConfigServer(std::uint32_t time_limit_ms) {
  return ProbeUrlWithin(Network::kDefaultConfigUrl, time_limit_ms);
}

}  // namespace Zerapet::System
