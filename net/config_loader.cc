#include "net/config_loader.h"

#include <filesystem>
#include <optional>

#include "common/utf.h"
#include "engine/config_document.h"
#include "net/fetch_into_memory.h"
#include "platform/code_page.h"
#include "platform/current_environment.h"
#include "platform/file_io.h"

namespace Zerapet::Network {
namespace {

constexpr std::u16string_view kWebPrefix = u"http";

bool StartsWithWebPrefix(std::u16string_view source) {
  if (source.size() < kWebPrefix.size()) return false;
  for (std::size_t i = 0; i < kWebPrefix.size(); ++i) {
    char16_t c = source[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != kWebPrefix[i]) return false;
  }
  return true;
}

std::uint32_t MachineAnsiCodePage() {
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  return root != nullptr ? root->settings().ansi_code_page
                         : Platform::MachineSettings{}.ansi_code_page;
}

// "C:..." or a "\\?\" / "\??\" prefixed path: a path of the emulated
// Windows. UNC shares ("\\server\share") count too and map to nothing.
bool IsWindowsPath(std::u16string_view path) {
  const bool drive = path.size() >= 2 && path[1] == u':' &&
                     ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
  return drive || path.starts_with(u"\\\\") || path.starts_with(u"\\??\\");
}

// The host file a file source names; nothing when a Windows path has no
// place in the environment root.
std::optional<std::filesystem::path> HostFileOf(std::u16string_view source) {
  if (!IsWindowsPath(source)) return std::filesystem::path(Utf16ToUtf8(source));
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return std::nullopt;
  return root->MapPath(source);
}

HResult FetchDocument(std::u16string_view source, std::string& bytes) {
  const HResult fetched = FetchIntoMemory(source, bytes);
  Assistant::SetRootAttribute("base", ConfigBaseAddress(source, MachineAnsiCodePage()));
  return fetched;
}

// A resource identifier (a number below 0x10000 in place of a text) cannot
// reach this function: the source is always text, so the E_NOTIMPL answer
// for that case has no road here.
HResult ReadDocumentFile(std::u16string_view source, std::string& bytes) {
  const auto file = HostFileOf(source);
  if (!file) return HResultFromWin32(Win32Error::kPathNotFound);
  return Platform::ReadWholeFile(*file, Platform::file_attribute::kNormal, bytes);
}

}  // namespace

std::string ConfigBaseAddress(std::u16string_view source, std::uint32_t code_page) {
  std::string narrow = Platform::Utf16ToCodePage(source, code_page);
  const std::size_t slash = narrow.rfind('/');
  if (slash != std::string::npos) narrow.resize(slash + 1);
  return narrow;
}

HResult LoadConfigDocument(std::u16string_view source) {
  Assistant::ClearConfigDocument();
  std::string bytes;
  const HResult read =
      StartsWithWebPrefix(source) ? FetchDocument(source, bytes) : ReadDocumentFile(source, bytes);
  if (Failed(read)) return read;
  return Assistant::ParseConfigDocument(bytes) ? hresult::kOk : hresult::kFail;
}

}  // namespace Zerapet::Network
