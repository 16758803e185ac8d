// Native calls of the page functions that the rest of the program uses.
// Each answers the result code of the page call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/error_codes.h"
#include "ui/bs_dialog.h"

namespace Zerapet::UI {

// "setItemInfo": item index, attribute name (narrow text of the system code
// page), attribute value. Writes the answer to the trace output.
HResult SetItemInfo(IBSDialog& dialog, std::uint32_t index, std::string_view name,
                    std::u16string_view value);
// "setProgress": percent, item index (-1: the assistant's own update),
// success.
HResult SetProgress(IBSDialog& dialog, std::int32_t percent, std::int32_t index, bool success);

// Loads a text of the string table; nothing when there is none.
using StringTableLoader = std::function<std::optional<std::u16string>(std::uint32_t id)>;
// "setHtmlItemText": element id and text, both from the string table (each
// cut to 255 characters). Answers 1 (S_FALSE) without calling the page when
// either cannot be loaded.
HResult SetHtmlItemText(IBSDialog& dialog, std::uint32_t element_id_string,
                        std::uint32_t text_string, const StringTableLoader& load_string);

HResult OnKeyPlugged(IBSDialog& dialog, std::u16string_view key_type);
HResult OnKeyUnplugged(IBSDialog& dialog);
HResult OnUpdateConfirmed(IBSDialog& dialog);
HResult ShowUpdate(IBSDialog& dialog);
HResult HideUpdate(IBSDialog& dialog);

}  // namespace Zerapet::UI
