// The configuration document: the bank's list of what the assistant checks,
// repairs and installs, parsed from its XML text into a model that the
// engine reads. All text in the model is UTF-8; attribute names are stored
// lower-cased.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/attribute_map.h"

namespace Zerapet::Xml {
class XmlReader;
}

namespace Zerapet::Assistant {

// One `entry`, `detect`, `installer` or `uninstaller` element.
struct ConfigEntry {
  // 0 after parsing; afterwards the result of the last check or fix.
  std::int32_t status = 0;
  // The element's text, references decoded; empty when it has child elements.
  std::string text;
  AttributeMap attributes;

  const std::string& GetAttribute(std::string_view name) const {
    return attributes.GetAttribute(name);
  }
};

// The entries of every `config` element of one type.
struct CheckList {
  std::string type;  // as written, empty when the element had none
  std::vector<ConfigEntry> entries;
};

// One `item` element, or all `appinfo` elements merged.
struct CheckItem {
  AttributeMap attributes;
  std::vector<ConfigEntry> detect;
  std::vector<ConfigEntry> installers;
  std::vector<ConfigEntry> uninstallers;  // kept; nothing runs them

  const std::string& GetAttribute(std::string_view name) const {
    return attributes.GetAttribute(name);
  }
};

class ConfigDocument {
 public:
  // Empties every part of the model.
  void Clear();
  // Adds the content of the document `utf8` to the model. False, with
  // nothing added, when the text is not well-formed XML or its top-level
  // element is not `checkitems`.
  bool Parse(std::string_view utf8);
  // True when the model holds anything at all.
  bool IsLoaded() const;

  const std::string& GetRootAttribute(std::string_view name) const {
    return root_attributes_.GetAttribute(name);
  }
  // The loader sets "base" this way before parsing.
  void SetRootAttribute(std::string_view name, std::string_view value) {
    root_attributes_.Set(name, value);
  }
  // The text of the `data` element with exactly this name; empty when absent.
  const std::string& GetDataText(std::string_view name) const;
  std::size_t GetItemCount() const { return items_.size(); }
  // The item at this document position; null when the position is not
  // below the count.
  CheckItem* GetItemAt(std::size_t position);
  const CheckItem* GetItemAt(std::size_t position) const;
  // The check list of exactly this type (case-sensitive); null when none.
  CheckList* FindCheckList(std::string_view type);
  const CheckList* FindCheckList(std::string_view type) const;
  // A relative address (not empty, without "://") prefixed with the root
  // attribute "base" as it stands; any other address unchanged.
  std::string ResolveConfigUrl(std::string_view address) const;

  const AttributeMap& root_attributes() const { return root_attributes_; }
  const std::vector<CheckList>& check_lists() const { return check_lists_; }
  const std::map<std::string, std::string, std::less<>>& data() const { return data_; }
  const std::vector<CheckItem>& items() const { return items_; }
  std::vector<CheckItem>& items() { return items_; }
  const CheckItem& AppInfoItem() const { return app_info_; }
  CheckItem& AppInfoItem() { return app_info_; }

 private:
  void ReadCheckLists(Xml::XmlReader& reader);
  void ReadDataTexts(Xml::XmlReader& reader);
  void ReadItems(Xml::XmlReader& reader);
  void ReadAppInfo(Xml::XmlReader& reader);
  CheckList& CheckListOfType(std::string type);

  AttributeMap root_attributes_;
  std::vector<CheckList> check_lists_;
  std::map<std::string, std::string, std::less<>> data_;
  std::vector<CheckItem> items_;
  CheckItem app_info_;
};

// ---- The process-wide model ------------------------------------------------
// One ConfigDocument per process, created empty on first use and kept until
// exit. It has no lock: loads, checks and installs run one at a time on the
// background worker, and the page reads it only after a load has answered.

ConfigDocument& TheConfigDocument();

void ClearConfigDocument();
bool ParseConfigDocument(std::string_view utf8);
bool IsConfigLoaded();
const std::string& GetRootAttribute(std::string_view name);
void SetRootAttribute(std::string_view name, std::string_view value);
const std::string& GetDataText(std::string_view name);
std::size_t GetItemCount();
CheckItem* GetItemAt(std::size_t position);
CheckList* FindCheckList(std::string_view type);
std::string ResolveConfigUrl(std::string_view address);

}  // namespace Zerapet::Assistant
