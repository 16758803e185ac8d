#include "ukey/key_libraries.h"

#include <array>
#include <cstring>
#include <optional>

#include "lgvlmdetect/lgvlmdetect.h"
#include "platform/code_page.h"
#include "platform/current_environment.h"
#include "platform/message_presenter.h"
#include "platform/shared_library.h"
#include "qzforvlmrbk/exports.h"

namespace Zerapet::UKey {
namespace {

// CheckKeyCertDate writes into a buffer of this many bytes.
constexpr std::size_t kCertDateBufferBytes = 20;
// The button ids of a yes/no box.
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;
constexpr std::u16string_view kOk = u"ok";

// Narrow text of the key libraries is in the machine's code page.
std::u16string FromSystemCodePage(std::string_view text) {
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  const std::uint32_t code_page = root != nullptr ? root->settings().ansi_code_page
                                                  : Platform::MachineSettings{}.ansi_code_page;
  return Platform::CodePageToUtf16(text, code_page);
}

// The library, or nothing after the box that says it is missing: no owner,
// the default caption, Yes and No; the answer is not used.
std::optional<Platform::SharedLibrary> LoadOrSay(std::u16string_view library) {
  auto loaded = Platform::SharedLibrary::Load(library);
  if (loaded) return loaded;
  Platform::TaskDialogRequest request;
  request.text = std::u16string(library) + std::u16string(kLoadFailedSuffix);
  request.title = u"错误";
  request.icon = Platform::MessageIcon::kNone;
  request.command_buttons = {{kAnswerYes, u"是"}, {kAnswerNo, u"否"}};
  Platform::GetMessagePresenter()->Show(request);
  return std::nullopt;
}

template <typename Function>
Function ExportOf(const Platform::SharedLibrary& library, const char* name) {
  return reinterpret_cast<Function>(library.Find(name));
}

}  // namespace

std::u16string GetLgEndTime(std::u16string_view library) {
  const auto loaded = LoadOrSay(library);
  if (!loaded) return {};
  const auto check_cert_date = ExportOf<CheckKeyCertDateFunction>(*loaded, "CheckKeyCertDate");
  if (check_cert_date == nullptr) return {};
  // One byte more than the library may use, kept zero: the text always ends.
  std::array<char, kCertDateBufferBytes + 1> date{};
  switch (check_cert_date(date.data())) {
    case 0:
      return FromSystemCodePage(
                 std::string_view(date.data(), strnlen(date.data(), kCertDateBufferBytes))) +
             std::u16string(kOk);
    case 1:
      return std::u16string(kNoCertificateText);
    case 2:
      return std::u16string(kNoKeyText);
    default:
      return {};
  }
}

std::u16string GetQzEndTime(std::u16string_view library) {
  const auto loaded = LoadOrSay(library);
  if (!loaded) return std::u16string(kNoKeyText);
  const auto get_state =
      ExportOf<TokenState::GetUsbkeyStateFunction>(*loaded, TokenState::kGetUsbkeyStateExport);
  if (get_state == nullptr) return std::u16string(kNoKeyText);
  const int state = get_state();
  if (state != TokenState::kOneToken && state != TokenState::kSeveralTokens) {
    return std::u16string(kNoKeyText);
  }
  const auto get_end_date =
      ExportOf<TokenState::GetCertEndDateFunction>(*loaded, TokenState::kGetCertEndDateExport);
  if (get_end_date == nullptr) return std::u16string(kNoKeyText);
  // The text belongs to the library: copied before the library goes.
  const char* end_date = get_end_date();
  return FromSystemCodePage(end_date != nullptr ? end_date : "") + std::u16string(kOk);
}

}  // namespace Zerapet::UKey
