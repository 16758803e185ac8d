#include "app/commands/update_commands.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <utility>

#include "app/command_table.h"
#include "app/install_progress.h"
#include "app/message_box.h"
#include "app/string_table.h"
#include "engine/assistant_update.h"
#include "ui/current_install_index.h"
#include "ui/page_calls.h"

namespace Zerapet::App {
namespace {

// Raised while the "already the latest version" box is open, so that only
// one such box shows at a time.
std::atomic<std::int32_t> latest_version_boxes{0};

// Whether the 32-bit value a VARIANT holds is not zero: an integer, a
// boolean, an error code (the missing-argument marker included), the low
// half of a double, or the pointer of a text or an object.
bool HeldValueIsNonZero(const Variant& value) {
  switch (value.type()) {
    case VariantType::kI4:
    case VariantType::kInt:
      return value.i4() != 0;
    case VariantType::kUI4:
      return value.ui4() != 0;
    case VariantType::kBool:
      return value.boolean();
    case VariantType::kError:
      return value.error_code() != 0;
    case VariantType::kR8:
      return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(value.r8())) != 0;
    case VariantType::kBStr:
    case VariantType::kDispatch:
      return true;
    case VariantType::kEmpty:
    case VariantType::kNull:
      return false;
  }
  return false;
}

UI::WindowHandle OwnerOf(const CommandCall& call) {
  return call.dialog != nullptr ? call.dialog->GetWindowHandle() : UI::WindowHandle{};
}

TextOrId Text(std::uint32_t id) { return TextOrId::Id(static_cast<std::uint16_t>(id)); }

void ShowAlreadyLatest(const CommandCall& call) {
  if (latest_version_boxes.fetch_add(1) == 0) {
    ShowMessage(Text(string_id::kAlreadyLatest), u"", Text(string_id::kProductTitle),
                message_kind::kInformation, OwnerOf(call));
  }
  latest_version_boxes.fetch_sub(1);
}

// "check_update": the result stays empty in every case.
void RunCheckUpdate(const CommandCall& call, const std::function<void()>& restart) {
  const Assistant::UpdateCheck update = Assistant::CheckAssistantUpdate();
  if (!update.available) {
    if (!HeldValueIsNonZero(call.a1)) ShowAlreadyLatest(call);
    return;
  }
  if (update.imperative) {
    ShowMessage(Text(string_id::kImportantUpdate), Text(string_id::kUpdateFound),
                Text(string_id::kProductTitle), message_kind::kInformation, OwnerOf(call));
  } else if (AskYesNo(Text(string_id::kUpdatePublished), Text(string_id::kUpdateFound),
                      Text(string_id::kProductTitle), Text(string_id::kUpdateNow),
                      Text(string_id::kUpdateLater), OwnerOf(call)) != kAnswerYes) {
    return;
  }
  if (call.dialog != nullptr) UI::OnUpdateConfirmed(*call.dialog);

  UI::CurrentInstallIndex = -1;
  const ProgressPage page(call.dialog);
  if (Assistant::InstallAssistantUpdate(UpdateProgressCallback()) && restart) restart();
}

}  // namespace

void BindUpdateCommands(CommandBindings& bindings, UpdateCommandOptions options) {
  bindings.Bind(command_id::kCheckUpdate, [restart = std::move(options.restart_application)](
                                              const CommandCall& call, Variant& /*result*/) {
    RunCheckUpdate(call, restart);
  });
}

}  // namespace Zerapet::App
