#include "probes/launch.h"

#include <optional>
#include <vector>

#include "common/utf.h"
#include "platform/command_line.h"
#include "platform/current_environment.h"
#include "platform/process_launch.h"
#include "probes/os_version.h"

namespace Zerapet::System {
namespace {

// The host launch of a split command line whose first argument is a Windows
// path in the environment root; nothing when it names no program we can run.
std::optional<Platform::ProcessLaunch> HostLaunchOf(const std::vector<std::u16string>& args) {
  if (args.empty() || args[0].empty()) return std::nullopt;
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return std::nullopt;
  const auto host = root->MapPath(args[0]);
  if (!host) return std::nullopt;

  Platform::ProcessLaunch launch;
  switch (Platform::ClassifyProgram(host->string())) {
    case Platform::ProgramKind::kMissing:
      return std::nullopt;
    case Platform::ProgramKind::kWindows: {
      const auto wine = Platform::FindOnPath("wine");
      if (!wine) return std::nullopt;
      launch.program = *wine;
      launch.argv = {*wine, host->string()};
      break;
    }
    case Platform::ProgramKind::kHost:
      launch.program = host->string();
      launch.argv = {host->string()};
      break;
  }
  for (std::size_t i = 1; i < args.size(); ++i) launch.argv.push_back(Utf16ToUtf8(args[i]));
  return launch;
}

bool IsVistaOrLater() {
  WindowsVersionInfo info;
  return ReadWindowsVersionInfo(info) && info.major > 5;
}

}  // namespace

std::int32_t LaunchCommandLine(std::u16string_view command_line, bool wait, bool as_desktop_user,
                               std::optional<std::chrono::milliseconds> time_limit) {
  if (command_line.size() > kMaxCommandLine) return -1;
  auto launch = HostLaunchOf(Platform::SplitWindowsCommandLine(command_line));
  if (!launch) return -1;
  if (as_desktop_user && IsVistaOrLater()) {
    // The desktop user's identity, or failure: there is no fallback to a
    // start as this process's user.
    launch->user = Platform::DesktopUserOfThisProcess();
    if (!launch->user) return -1;
  }
  launch->time_limit = time_limit;
  return Platform::LaunchProcess(*launch, wait);
}

std::int32_t ShellRun(std::u16string_view file, std::u16string_view parameters, bool /*hidden*/,
                      bool wait, std::optional<std::chrono::milliseconds> time_limit) {
  std::int32_t code = -1;
  if (file.find(u"://") != std::u16string_view::npos) {
    const auto opener = Platform::FindOnPath("xdg-open");
    if (!opener) return -1;
    const std::string address = Utf16ToUtf8(file);
    code = Platform::LaunchProcess({*opener, {*opener, address}, std::nullopt, std::nullopt}, wait);
  } else {
    std::u16string line = u"\"";
    line.append(file);
    line.append(u"\" ");
    line.append(parameters);
    auto launch = HostLaunchOf(Platform::SplitWindowsCommandLine(line));
    if (!launch) return -1;
    launch->time_limit = time_limit;
    code = Platform::LaunchProcess(*launch, wait);
  }
  return wait ? code : -1;
}

HResult OpenUrlInIE(std::u16string_view url) {
  const std::u16string path = GetIEPath();
  if (path.empty()) return HResultFromWin32(Win32Error::kFileNotFound);
  std::u16string line = u"\"" + path + u"\" ";
  line.append(url);
  return LaunchCommandLine(line, false, true) == 0 ? hresult::kOk : hresult::kFail;
}

}  // namespace Zerapet::System
