// vlmctl http get URL | http download URL FILE: one request through the
// assistant's HTTP agent, exactly as the assistant makes it.
//
// get prints the body on standard output and the result on standard error:
//   hresult: 0x00000000
// download draws a progress bar on standard error when it is a terminal and
// prints the final notification and the result:
//   received: 300000 total: 300000 percent: 100 ok: true
//   hresult: 0x00000000
#include <cstdio>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "common/utf.h"
#include "net/assistant_http.h"
#include "platform/terminal.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl {
namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;
constexpr int kBarWidth = 40;

std::string HexResult(HResult result) {
  std::ostringstream text;
  text << "0x" << std::hex << std::setw(8) << std::setfill('0')
       << static_cast<std::uint32_t>(result);
  return text.str();
}

// What the download's callback updates; the sink's callback takes no
// context, so the one download of this command is reached through this.
struct DownloadState {
  std::ostream* err = nullptr;
  bool bar = false;
  bool drawn = false;
  std::optional<Network::DownloadProgress> last;
};
thread_local DownloadState* current_download = nullptr;

void DrawBar(DownloadState& state, const Network::DownloadProgress& progress) {
  std::string line = "\r[";
  const int filled = progress.total == 0 ? 0 : static_cast<int>(progress.percent) * kBarWidth / 100;
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), ' ');
  line += "] ";
  line += std::to_string(progress.percent);
  line += "% ";
  line += std::to_string(progress.received);
  if (progress.total != 0) {
    line += '/';
    line += std::to_string(progress.total);
  }
  line += " bytes";
  *state.err << line << std::flush;
  state.drawn = true;
}

void OnProgress(const Network::DownloadProgress* progress) {
  DownloadState* state = current_download;
  if (state == nullptr || progress == nullptr) return;
  state->last = *progress;
  if (state->bar && progress->ok) DrawBar(*state, *progress);
}

// The agent, with the root installed whose proxy settings it follows.
Network::AssistantHttp* Agent(Context& context) {
  if (context.Environment() == nullptr) return nullptr;
  Network::AssistantHttp* agent = Network::SharedAssistantHttp();
  if (agent == nullptr) context.err() << "vlmctl http: the HTTP agent cannot start\n";
  return agent;
}

int RunGet(Context& context, const std::string& url) {
  Network::AssistantHttp* agent = Agent(context);
  if (agent == nullptr) return kFailure;
  std::string body;
  const HResult result = agent->Get(Utf8ToUtf16(url), body);
  context.out() << body << std::flush;
  context.err() << "hresult: " << HexResult(result) << "\n";
  return Succeeded(result) ? 0 : kFailure;
}

int RunDownload(Context& context, const std::string& url, const std::string& file) {
  Network::AssistantHttp* agent = Agent(context);
  if (agent == nullptr) return kFailure;
  const std::u16string source = Utf8ToUtf16(url);
  const std::u16string destination = Utf8ToUtf16(file);
  DownloadState state;
  state.err = &context.err();
  state.bar = Platform::StandardErrorIsTerminal();
  current_download = &state;
  const Network::DownloadSink sink{&source, &destination, &OnProgress, 0};
  const HResult result = agent->Download(source, &sink, destination);
  current_download = nullptr;
  if (state.drawn) context.err() << "\n";
  if (state.last) {
    const Network::DownloadProgress& last = *state.last;
    context.out() << "received: " << last.received << " total: " << last.total
                  << " percent: " << last.percent << " ok: " << (last.ok ? "true" : "false")
                  << "\n";
  } else {
    context.out() << "no notification\n";
  }
  context.out() << "hresult: " << HexResult(result) << "\n";
  // The result alone does not tell an error status: the notification does.
  return Succeeded(result) && state.last && state.last->ok ? 0 : kFailure;
}

}  // namespace

int RunHttpCommand(Context& context, Arguments args) {
  // The agent trusts the root store of the chosen environment root too.
  context.Environment();
  if (args.size() == 2 && args[0] == "get") return RunGet(context, args[1]);
  if (args.size() == 3 && args[0] == "download") return RunDownload(context, args[1], args[2]);
  context.err() << "usage: vlmctl http get URL | http download URL FILE\n";
  return kUsageError;
}

}  // namespace Zerapet::Vlmctl
