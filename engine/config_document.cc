#include "engine/config_document.h"

#include <algorithm>
#include <new>

#include "xml/xml_reader.h"

namespace Zerapet::Assistant {
namespace {

// Stores every attribute of the reader's current element, in the order
// written: names lower-cased, empty values skipped, later duplicates winning.
void ReadAttributes(const Xml::XmlReader& reader, AttributeMap& attributes) {
  std::string name;
  std::string value;
  for (std::size_t index = 0; reader.ReadAttributeAt(index, name, value); ++index) {
    attributes.Set(name, value);
  }
}

ConfigEntry ReadEntry(const Xml::XmlReader& reader) {
  ConfigEntry entry;
  entry.text = reader.ReadText();
  ReadAttributes(reader, entry.attributes);
  return entry;
}

// Appends every child named `name` after the current position, in order.
void ReadEntries(Xml::XmlReader& reader, std::string_view name, std::vector<ConfigEntry>& list) {
  while (reader.Find(name)) list.push_back(ReadEntry(reader));
}

}  // namespace

void ConfigDocument::Clear() {
  root_attributes_.Clear();
  check_lists_.clear();
  data_.clear();
  items_.clear();
  app_info_ = CheckItem();
}

bool ConfigDocument::Parse(std::string_view utf8) {
  try {
    Xml::XmlReader reader;
    if (!reader.Load(utf8)) return false;
    if (!reader.Find("checkitems")) return false;
    ReadAttributes(reader, root_attributes_);
    reader.Enter();
    ReadCheckLists(reader);
    ReadDataTexts(reader);
    ReadItems(reader);
    ReadAppInfo(reader);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Several `config` elements of one type feed one list.
void ConfigDocument::ReadCheckLists(Xml::XmlReader& reader) {
  while (reader.Find("config")) {
    CheckList& list = CheckListOfType(reader.ReadAttribute("type"));
    reader.Enter();
    ReadEntries(reader, "entry", list.entries);
    reader.Leave();
  }
}

// Leaves the position after the last `data` element: the items are looked
// for from there, so an item written before a `data` element is not seen.
void ConfigDocument::ReadDataTexts(Xml::XmlReader& reader) {
  reader.Reset();
  while (reader.Find("data")) data_[reader.ReadAttribute("name")] = reader.ReadText();
}

void ConfigDocument::ReadItems(Xml::XmlReader& reader) {
  while (reader.Find("item")) {
    CheckItem& item = items_.emplace_back();
    ReadAttributes(reader, item.attributes);
    reader.Enter();
    ReadEntries(reader, "detect", item.detect);
    reader.Reset();
    ReadEntries(reader, "installer", item.installers);
    reader.Reset();
    ReadEntries(reader, "uninstaller", item.uninstallers);
    reader.Leave();
  }
}

void ConfigDocument::ReadAppInfo(Xml::XmlReader& reader) {
  reader.Reset();
  while (reader.Find("appinfo")) {
    ReadAttributes(reader, app_info_.attributes);
    reader.Enter();
    ReadEntries(reader, "detect", app_info_.detect);
    reader.Reset();
    ReadEntries(reader, "installer", app_info_.installers);
    reader.Leave();
  }
}

CheckList& ConfigDocument::CheckListOfType(std::string type) {
  if (CheckList* existing = FindCheckList(type)) return *existing;
  CheckList& list = check_lists_.emplace_back();
  list.type = std::move(type);
  return list;
}

bool ConfigDocument::IsLoaded() const {
  return !root_attributes_.empty() || !data_.empty() || !check_lists_.empty() || !items_.empty() ||
         !app_info_.attributes.empty() || !app_info_.detect.empty() ||
         !app_info_.installers.empty();
}

const std::string& ConfigDocument::GetDataText(std::string_view name) const {
  static const std::string kEmpty;
  const auto found = data_.find(name);
  return found == data_.end() ? kEmpty : found->second;
}

CheckItem* ConfigDocument::GetItemAt(std::size_t position) {
  return position < items_.size() ? &items_[position] : nullptr;
}

const CheckItem* ConfigDocument::GetItemAt(std::size_t position) const {
  return position < items_.size() ? &items_[position] : nullptr;
}

CheckList* ConfigDocument::FindCheckList(std::string_view type) {
  const auto found = std::find_if(check_lists_.begin(), check_lists_.end(),
                                  [&](const CheckList& list) { return list.type == type; });
  return found == check_lists_.end() ? nullptr : &*found;
}

const CheckList* ConfigDocument::FindCheckList(std::string_view type) const {
  const auto found = std::find_if(check_lists_.begin(), check_lists_.end(),
                                  [&](const CheckList& list) { return list.type == type; });
  return found == check_lists_.end() ? nullptr : &*found;
}

std::string ConfigDocument::ResolveConfigUrl(std::string_view address) const {
  if (address.empty() || address.find("://") != std::string_view::npos) {
    return std::string(address);
  }
  std::string resolved = GetRootAttribute("base");
  resolved.append(address);
  return resolved;
}

// ---- The process-wide model ------------------------------------------------

ConfigDocument& TheConfigDocument() {
  static ConfigDocument document;
  return document;
}

void ClearConfigDocument() { TheConfigDocument().Clear(); }
bool ParseConfigDocument(std::string_view utf8) { return TheConfigDocument().Parse(utf8); }
bool IsConfigLoaded() { return TheConfigDocument().IsLoaded(); }
const std::string& GetRootAttribute(std::string_view name) {
  return TheConfigDocument().GetRootAttribute(name);
}
void SetRootAttribute(std::string_view name, std::string_view value) {
  TheConfigDocument().SetRootAttribute(name, value);
}
const std::string& GetDataText(std::string_view name) {
  return TheConfigDocument().GetDataText(name);
}
std::size_t GetItemCount() { return TheConfigDocument().GetItemCount(); }
CheckItem* GetItemAt(std::size_t position) { return TheConfigDocument().GetItemAt(position); }
CheckList* FindCheckList(std::string_view type) { return TheConfigDocument().FindCheckList(type); }
std::string ResolveConfigUrl(std::string_view address) {
  return TheConfigDocument().ResolveConfigUrl(address);
}

}  // namespace Zerapet::Assistant
