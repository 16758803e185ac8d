#include "ui/page_calls.h"

#include <array>
#include <cstddef>

#include "platform/code_page.h"
#include "platform/current_environment.h"
#include "platform/trace.h"

namespace Zerapet::UI {
namespace {

// A string-table text is read into a buffer of 256 units.
constexpr std::size_t kMaxStringTableText = 255;

std::uint32_t SystemCodePage() {
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  return root != nullptr ? root->settings().ansi_code_page
                         : Platform::MachineSettings{}.ansi_code_page;
}

std::optional<std::u16string> LoadCut(const StringTableLoader& load_string, std::uint32_t id) {
  if (!load_string) return std::nullopt;
  std::optional<std::u16string> text = load_string(id);
  // An empty text counts as not loaded, as a string-table read of 0
  // characters does.
  if (!text || text->empty()) return std::nullopt;
  if (text->size() > kMaxStringTableText) text->resize(kMaxStringTableText);
  return text;
}

HResult CallWithoutArguments(IBSDialog& dialog, std::u16string_view function) {
  return dialog.CallScript(function, {}, nullptr);
}

}  // namespace

HResult SetItemInfo(IBSDialog& dialog, std::uint32_t index, std::string_view name,
                    std::u16string_view value) {
  const std::array<Variant, 3> args{
      Variant::UI4(index), Variant::BStr(Platform::CodePageToUtf16(name, SystemCodePage())),
      Variant::BStr(std::u16string(value))};
  const HResult hr = dialog.CallScript(u"setItemInfo", args, nullptr);
  Platform::TraceFormat("CAssistantApp::SetItemInfo( %08X", static_cast<unsigned>(hr));
  return hr;
}

HResult SetProgress(IBSDialog& dialog, std::int32_t percent, std::int32_t index, bool success) {
  const std::array<Variant, 3> args{Variant::Int(percent), Variant::Int(index),
                                    Variant::Bool(success)};
  return dialog.CallScript(u"setProgress", args, nullptr);
}

HResult SetHtmlItemText(IBSDialog& dialog, std::uint32_t element_id_string,
                        std::uint32_t text_string, const StringTableLoader& load_string) {
  auto element_id = LoadCut(load_string, element_id_string);
  auto text = LoadCut(load_string, text_string);
  if (!element_id || !text) return hresult::kFalse;
  const std::array<Variant, 2> args{Variant::BStr(std::move(*element_id)),
                                    Variant::BStr(std::move(*text))};
  return dialog.CallScript(u"setHtmlItemText", args, nullptr);
}

HResult OnKeyPlugged(IBSDialog& dialog, std::u16string_view key_type) {
  const std::array<Variant, 1> args{Variant::BStr(std::u16string(key_type))};
  return dialog.CallScript(u"onKeyPlugged", args, nullptr);
}

HResult OnKeyUnplugged(IBSDialog& dialog) {
  return CallWithoutArguments(dialog, u"onKeyUnplugged");
}
HResult OnUpdateConfirmed(IBSDialog& dialog) {
  return CallWithoutArguments(dialog, u"onUpdateConfirmed");
}
HResult ShowUpdate(IBSDialog& dialog) { return CallWithoutArguments(dialog, u"show_update"); }
HResult HideUpdate(IBSDialog& dialog) { return CallWithoutArguments(dialog, u"hide_update"); }

}  // namespace Zerapet::UI
