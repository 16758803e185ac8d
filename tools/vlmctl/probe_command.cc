// vlmctl probe [--json] [connected | resolve NAME | public [MS] | config [MS]]:
// the network probes, each with the time it took. Without a probe name:
// connected, then the public site and the configuration server with the
// limits the connection check gives them.
//
//   connected: yes flags: 0x00000002 (0 ms)
//   resolve bank.example: 10.0.0.1 10.0.0.2 (3 ms)
//   public site https://www.baidu.com/: 1 (212 ms)
//   configuration server https://...: 0 (1000 ms)
//
// With --json, one object keyed by probe name:
//
//   {"connected":{"answer":true,"flags":2,"ms":0},
//    "public":{"url":"https://www.baidu.com/","answer":1,"ms":212},
//    "config":{"url":"https://...","answer":0,"ms":1000}}
//   {"resolve":{"name":"bank.example","addresses":["10.0.0.1","10.0.0.2"],"ms":3}}
//
// A single probe exits with 0 when its answer is positive (connected, an
// address found, reachable) and 1 otherwise.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "common/utf.h"
#include "net/config_loader.h"
#include "probes/network_probes.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kNegative = 1;
constexpr int kUsageError = 2;
// The limits of the connection check: the public site first, then the
// configuration server.
constexpr std::uint32_t kPublicSiteLimitMs = 4000;
constexpr std::uint32_t kConfigServerLimitMs = 1000;

constexpr const char* kUsage =
    "usage: vlmctl probe [--json] [connected | resolve NAME | public [MS] | config [MS]]\n";

// One probe's answer: the rest of its line of text (without the time) and
// its JSON fields (without "ms").
struct ProbeAnswer {
  bool positive = false;
  std::string text;
  Json fields = Json::object();
};

// Prints the probes' answers as they come (text) or gathers them (JSON).
class ProbeReport {
 public:
  ProbeReport(Context& context, bool json) : context_(context), json_(json) {}
  ProbeReport(const ProbeReport&) = delete;
  ProbeReport& operator=(const ProbeReport&) = delete;

  // Runs `probe` under `key`, timing it; answers whether it was positive.
  // A text line starts with `heading` before the probe runs, so that a slow
  // probe shows what it waits for.
  template <typename Probe>
  bool Run(const char* key, const std::string& heading, Probe probe) {
    if (!json_) context_.out() << heading << std::flush;
    const auto start = std::chrono::steady_clock::now();
    ProbeAnswer answer = probe();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (json_) {
      answer.fields["ms"] = elapsed.count();
      report_[key] = std::move(answer.fields);
    } else {
      context_.out() << answer.text << " (" << elapsed.count() << " ms)\n";
    }
    return answer.positive;
  }

  ~ProbeReport() {
    if (json_) context_.out() << report_.dump() << "\n";
  }

 private:
  Context& context_;
  bool json_;
  Json report_ = Json::object();
};

bool ParseLimit(const std::string& text, std::uint32_t& limit) {
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  limit = static_cast<std::uint32_t>(std::stoul(text));
  return true;
}

ProbeAnswer ProbeConnected() {
  std::uint32_t flags = 0;
  const bool connected = System::IsInternetConnected(&flags);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", flags);
  return {connected,
          std::string("connected: ") + (connected ? "yes" : "no") + " flags: " + hex,
          {{"answer", connected}, {"flags", flags}}};
}

ProbeAnswer ProbeResolve(const std::string& name) {
  const std::vector<std::string> addresses = System::ResolveHostIPv4(name);
  std::string text;
  for (const std::string& address : addresses) {
    text += ' ';
    text += address;
  }
  if (addresses.empty()) text = " (none)";
  return {!addresses.empty(), text, {{"name", name}, {"addresses", addresses}}};
}

ProbeAnswer Reachability(const std::string& url, std::int32_t reachable) {
  std::string text = " ";
  text += std::to_string(reachable);
  return {reachable == 1, text, {{"url", url}, {"answer", reachable}}};
}

bool RunConnected(ProbeReport& report, Context& context) {
  // The proxy flag comes from the environment root's Internet settings.
  static_cast<void>(context.Environment());
  return report.Run("connected", "", ProbeConnected);
}

bool RunPublic(ProbeReport& report, Context& context, std::uint32_t limit) {
  // The site's address is a setting in the environment root.
  static_cast<void>(context.Environment());
  const std::string url = Utf16ToUtf8(System::PublicSiteUrl());
  return report.Run("public", "public site " + url + ":",
                    [&] { return Reachability(url, System::ProbePublicSite(limit)); });
}

bool RunConfig(ProbeReport& report, std::uint32_t limit) {
  const std::string url = Utf16ToUtf8(Network::kDefaultConfigUrl);
  return report.Run("config", "configuration server " + url + ":",
                    [&] { return Reachability(url, System::ProbeConfigServer(limit)); });
}

int ExitOf(bool positive) { return positive ? 0 : kNegative; }

// A probe's limit: its default when not given, else the number given.
bool LimitOf(Arguments args, std::uint32_t fallback, std::uint32_t& limit) {
  if (args.size() == 1) {
    limit = fallback;
    return true;
  }
  return args.size() == 2 && ParseLimit(args[1], limit);
}

}  // namespace

int RunProbeCommand(Context& context, Arguments args) {
  const bool json = !args.empty() && args[0] == "--json";
  if (json) args = args.subspan(1);
  const std::string probe = args.empty() ? "" : args[0];
  std::uint32_t limit = 0;
  const bool valid = args.empty() || (probe == "connected" && args.size() == 1) ||
                     (probe == "resolve" && args.size() == 2) ||
                     (probe == "public" && LimitOf(args, kPublicSiteLimitMs, limit)) ||
                     (probe == "config" && LimitOf(args, kConfigServerLimitMs, limit));
  if (!valid) {
    context.err() << kUsage;
    return kUsageError;
  }
  ProbeReport report(context, json);
  if (args.empty()) {
    if (RunConnected(report, context)) {
      RunPublic(report, context, kPublicSiteLimitMs);
      RunConfig(report, kConfigServerLimitMs);
    }
    return 0;
  }
  if (probe == "connected") return ExitOf(RunConnected(report, context));
  if (probe == "resolve") {
    return ExitOf(
        report.Run("resolve", "resolve " + args[1] + ":", [&] { return ProbeResolve(args[1]); }));
  }
  if (probe == "public") return ExitOf(RunPublic(report, context, limit));
  return ExitOf(RunConfig(report, limit));
}

}  // namespace Zerapet::Vlmctl
