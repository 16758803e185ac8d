#include "engine/check_fix_host.h"

#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/expand_path.h"
#include "platform/current_environment.h"
#include "platform/file_io.h"
#include "probes/wow64.h"

namespace Zerapet::Assistant {
namespace {

constexpr std::u16string_view kHostsPath = u"%windir%\\system32\\drivers\\etc\\hosts";

// The real System32 is looked at: redirection is off while this lives,
// when the program runs under WOW64.
class SystemFolderScope {
 public:
  SystemFolderScope() : redirection_off_(System::DisableFsRedirection()) {}
  ~SystemFolderScope() {
    if (redirection_off_) System::RevertFsRedirection();
  }
  SystemFolderScope(const SystemFolderScope&) = delete;
  SystemFolderScope& operator=(const SystemFolderScope&) = delete;

 private:
  bool redirection_off_;
};

// The host path of the hosts file; call with redirection off.
std::optional<std::filesystem::path> HostsFile() {
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  const std::u16string path = ExpandPath(kHostsPath);
  if (root == nullptr || path.empty()) return std::nullopt;
  return root->MapPath(path);
}

// The text the pattern searches: every CR LF turned into LF, one LF before
// and one after; `had_crlf` tells whether there was a CR LF.
std::string SearchText(std::string_view bytes, bool& had_crlf) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out.push_back('\n');
  had_crlf = false;
  std::size_t copied = 0;
  for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos;
       lf = bytes.find('\n', lf + 1)) {
    if (lf == 0 || bytes[lf - 1] != '\r') continue;
    had_crlf = true;
    out.append(bytes.substr(copied, lf - 1 - copied));
    copied = lf;
  }
  out.append(bytes.substr(copied));
  out.push_back('\n');
  return out;
}

std::string WithCrLfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t copied = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos;
       lf = text.find('\n', lf + 1)) {
    out.append(text.substr(copied, lf - copied));
    out += "\r\n";
    copied = lf + 1;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

CheckFixHost::CheckFixHost() = default;
CheckFixHost::~CheckFixHost() = default;

CheckResult CheckFixHost::BeginCheck() {
  // A hosts file larger than memory allows fails the group.
  try {
    return LoadHostsFile();
  } catch (const std::bad_alloc&) {
    loaded_ = false;
    content_.Assign({});
    return check_result::Failed;
  }
}

CheckResult CheckFixHost::LoadHostsFile() {
  loaded_ = false;
  content_.Assign({});
  const SystemFolderScope system_folder;
  const std::optional<std::filesystem::path> file = HostsFile();
  if (!file) return check_result::Failed;
  std::string bytes;
  if (Failed(Platform::ReadWholeFile(*file, Platform::file_attribute::kNormal, bytes))) {
    return check_result::Failed;
  }
  std::string text = SearchText(bytes, crlf_);
  bytes.clear();
  bytes.shrink_to_fit();
  content_.Assign(std::move(text));
  loaded_ = true;
  return check_result::Passed;
}

const HostPattern& CheckFixHost::PatternOf(const std::string& host) {
  auto found = patterns_.find(host);
  if (found == patterns_.end()) {
    found = patterns_.emplace(host, std::make_unique<HostPattern>(host)).first;
  }
  return *found->second;
}

CheckResult CheckFixHost::Check(ConfigEntry& entry) {
  const HostPattern& pattern = PatternOf(entry.text);
  if (!pattern.valid()) return check_result::NotPossible;
  return pattern.Find(content_) ? check_result::Failed : check_result::Passed;
}

CheckResult CheckFixHost::Fix(ConfigEntry& entry) {
  if (!loaded_) return check_result::NotPossible;
  const HostPattern& pattern = PatternOf(entry.text);
  if (!pattern.valid()) return check_result::NotPossible;
  try {
    pattern.ReplaceAll(content_);
  } catch (const std::bad_alloc&) {
    return check_result::Failed;  // the text is as it was
  }
  return check_result::Passed;
}

CheckResult CheckFixHost::EndFix() {
  // Only text read from the hosts file in this run is ever written back.
  if (!loaded_) return check_result::NotPossible;
  std::string_view text = content_.text();
  if (text.size() >= 2) {
    if (text.front() == '\n') text.remove_prefix(1);
    if (text.back() == '\n') text.remove_suffix(1);
  }
  std::string bytes;
  try {
    bytes = crlf_ ? WithCrLfLineEnds(text) : std::string(text);
  } catch (const std::bad_alloc&) {
    return check_result::Failed;
  }
  const SystemFolderScope system_folder;
  const std::optional<std::filesystem::path> file = HostsFile();
  if (!file) return check_result::Failed;
  return Succeeded(Platform::WriteWholeFile(*file, Platform::file_attribute::kNormal, bytes))
             ? check_result::Passed
             : check_result::Failed;
}

}  // namespace Zerapet::Assistant
