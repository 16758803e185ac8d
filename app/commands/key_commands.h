// The USB-key commands: "is_key_connect" and "is_specific_key_connect" (a
// fresh USB scan each), "update_key_info" (what the adapter of a key type
// knows about its plugged key), "get_qz_endtime" and "get_lg_endtime" (the
// certificate expiry through the key libraries).
#pragma once

#include <memory>
#include <string_view>

#include "app/command_dispatch.h"
#include "ui/bs_dialog.h"
#include "ukey/key_adapters.h"
#include "ukey/key_presence.h"

namespace Zerapet::App {

// The re-check's page functions on a dialog's page; nothing without a
// dialog. Failures of the page calls are ignored.
class DialogKeyPage final : public UKey::IKeyPresencePage {
 public:
  explicit DialogKeyPage(UI::IBSDialog* dialog) : dialog_(dialog) {}
  void OnKeyPlugged(std::u16string_view key_type) override;
  void OnKeyUnplugged() override;

 private:
  UI::IBSDialog* dialog_;
};

// "update_key_info" uses `key_adapters`, the application's.
void BindKeyCommands(CommandBindings& bindings, std::shared_ptr<UKey::KeyAdapters> key_adapters);

}  // namespace Zerapet::App
