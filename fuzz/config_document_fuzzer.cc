// Parses arbitrary bytes as a configuration document and reads every part of
// the model through its lookups.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/config_document.h"

namespace {

using Zerapet::Assistant::AttributeMap;
using Zerapet::Assistant::CheckItem;
using Zerapet::Assistant::ConfigDocument;
using Zerapet::Assistant::ConfigEntry;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckAttributes(const AttributeMap& attributes) {
  const std::string* previous = nullptr;
  for (const auto& [name, value] : attributes) {
    Check(!value.empty());
    for (char c : name) Check(c < 'A' || c > 'Z');
    if (previous != nullptr) Check(*previous < name);
    Check(&attributes.GetAttribute(name) == &value);
    previous = &name;
  }
}

void CheckEntries(const ConfigDocument& document, const std::vector<ConfigEntry>& entries) {
  for (const ConfigEntry& entry : entries) {
    Check(entry.status == 0);
    CheckAttributes(entry.attributes);
    const std::string resolved = document.ResolveConfigUrl(entry.text);
    Check(resolved.size() >= entry.text.size());
  }
}

void CheckItemLists(const ConfigDocument& document, const CheckItem& item) {
  CheckAttributes(item.attributes);
  CheckEntries(document, item.detect);
  CheckEntries(document, item.installers);
  CheckEntries(document, item.uninstallers);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ConfigDocument document;
  document.SetRootAttribute("base", "https://config.example.cn/assistant/");
  const bool parsed = document.Parse(input);
  Check(document.IsLoaded());
  if (!parsed) {
    Check(document.root_attributes().size() == 1);
    Check(document.check_lists().empty() && document.data().empty());
    Check(document.GetItemCount() == 0 && document.AppInfoItem().attributes.empty());
    return 0;
  }
  CheckAttributes(document.root_attributes());
  for (const auto& [name, value] : document.root_attributes()) {
    Check(document.GetRootAttribute(name) == value);
  }
  for (const auto& list : document.check_lists()) {
    Check(document.FindCheckList(list.type) == &list);
    CheckEntries(document, list.entries);
  }
  for (const auto& [name, text] : document.data()) Check(&document.GetDataText(name) == &text);
  for (std::size_t i = 0; i < document.GetItemCount(); ++i) {
    const CheckItem* item = document.GetItemAt(i);
    Check(item != nullptr);
    CheckItemLists(document, *item);
  }
  Check(document.GetItemAt(document.GetItemCount()) == nullptr);
  CheckItemLists(document, document.AppInfoItem());
  Check(document.AppInfoItem().uninstallers.empty());
  document.Clear();
  Check(!document.IsLoaded());
  return 0;
}
