// vlmctl zones [--json]: Internet Explorer's zones (level and template),
// the site-to-zone mappings and the proxy state of the environment root.
#include <array>
#include <cstdio>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "probes/connection_settings.h"
#include "probes/connection_settings_store.h"
#include "probes/internet_settings.h"
#include "probes/zone_manager.h"
#include "probes/zone_mapping.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl {
namespace {

using System::ConnectionSettings;
using System::ZoneAttributes;

constexpr std::array<const char*, 5> kZoneNames = {"Local machine", "Local intranet",
                                                   "Trusted sites", "Internet", "Restricted sites"};

// "medium-high" for a template value; "0x12345" for anything else.
std::string TemplateName(std::uint32_t level) {
  switch (level) {
    case System::url_template::kCustom:
      return "custom";
    case System::url_template::kLow:
      return "low";
    case System::url_template::kMediumLow:
      return "medium-low";
    case System::url_template::kMedium:
      return "medium";
    case System::url_template::kMediumHigh:
      return "medium-high";
    case System::url_template::kHigh:
      return "high";
    default: {
      char text[16];
      std::snprintf(text, sizeof text, "0x%05x", level);
      return text;
    }
  }
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

std::string ZoneName(std::uint32_t zone) {
  return zone < kZoneNames.size() ? kZoneNames[zone] : "zone " + std::to_string(zone);
}

std::string ProxyFlagNames(std::uint32_t flags) {
  std::string names;
  const std::pair<std::uint32_t, const char*> bits[] = {
      {System::proxy_type::kDirect, "direct"},
      {System::proxy_type::kProxy, "proxy"},
      {System::proxy_type::kAutoProxyUrl, "auto-config URL"},
      {System::proxy_type::kAutoDetect, "auto-detect"}};
  for (const auto& [bit, name] : bits) {
    if ((flags & bit) == 0) continue;
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names.empty() ? "none" : names;
}

nlohmann::ordered_json Collect() {
  nlohmann::ordered_json json;
  json["zones"] = nlohmann::ordered_json::array();
  for (std::uint32_t zone = 0; zone < kZoneNames.size(); ++zone) {
    ZoneAttributes attributes;
    nlohmann::ordered_json entry = {{"zone", zone}, {"name", kZoneNames[zone]}};
    if (Failed(System::GetZoneAttributes(zone, attributes))) {
      entry["error"] = "no such zone";
    } else {
      entry["current_level"] = attributes.current_level;
      entry["current_template"] = TemplateName(attributes.current_level);
      entry["recommended_level"] = attributes.recommended_level;
      entry["recommended_template"] = TemplateName(attributes.recommended_level);
      entry["flags"] = attributes.flags;
    }
    json["zones"].push_back(std::move(entry));
  }
  json["mappings"] = nlohmann::ordered_json::array();
  for (const auto& mapping : System::ListZoneMappings()) {
    json["mappings"].push_back({{"hive", mapping.machine_wide ? "HKLM" : "HKCU"},
                                {"map", mapping.map},
                                {"site", mapping.site},
                                {"scheme", mapping.scheme},
                                {"zone", mapping.zone}});
  }
  ConnectionSettings settings;
  const bool read = Succeeded(System::ReadConnectionSettings(u"", settings));
  json["proxy"] = {{"in_use", System::IsProxyEnabled(nullptr) == 1},
                   {"flags", read ? settings.flags : 0},
                   {"server", settings.proxy_server},
                   {"bypass", settings.proxy_bypass},
                   {"auto_config_url", settings.auto_config_url}};
  return json;
}

void PrintTable(const nlohmann::ordered_json& json, std::ostream& out) {
  out << std::left << std::setw(6) << "Zone" << std::setw(18) << "Name" << std::setw(14) << "Level"
      << std::setw(14) << "Recommended"
      << "Flags\n";
  for (const auto& zone : json["zones"]) {
    out << std::setw(6) << zone["zone"].get<std::uint32_t>() << std::setw(18)
        << zone["name"].get<std::string>();
    if (zone.contains("error")) {
      out << zone["error"].get<std::string>() << "\n";
      continue;
    }
    out << std::setw(14) << zone["current_template"].get<std::string>() << std::setw(14)
        << zone["recommended_template"].get<std::string>()
        << Hex(zone["flags"].get<std::uint32_t>()) << "\n";
  }
  out << "\nMappings:\n";
  if (json["mappings"].empty()) out << "  (none)\n";
  for (const auto& mapping : json["mappings"]) {
    out << "  " << std::setw(6) << mapping["hive"].get<std::string>() << std::setw(12)
        << mapping["map"].get<std::string>() << std::setw(32) << mapping["site"].get<std::string>()
        << std::setw(8) << mapping["scheme"].get<std::string>()
        << ZoneName(mapping["zone"].get<std::uint32_t>()) << "\n";
  }
  const auto& proxy = json["proxy"];
  out << "\nProxy:\n"
      << "  in use:           " << (proxy["in_use"].get<bool>() ? "yes" : "no") << "\n"
      << "  connection flags: " << ProxyFlagNames(proxy["flags"].get<std::uint32_t>()) << "\n"
      << "  server:           " << proxy["server"].get<std::string>() << "\n"
      << "  bypass:           " << proxy["bypass"].get<std::string>() << "\n"
      << "  auto-config URL:  " << proxy["auto_config_url"].get<std::string>() << "\n";
}

}  // namespace

int RunZonesCommand(Context& context, Arguments args) {
  bool as_json = false;
  for (const auto& arg : args) {
    if (arg == "--json") {
      as_json = true;
    } else {
      context.err() << "usage: vlmctl zones [--json]\n";
      return 2;
    }
  }
  if (context.Environment() == nullptr) return 1;
  const auto json = Collect();
  if (as_json) {
    context.out() << json.dump() << "\n";
  } else {
    PrintTable(json, context.out());
  }
  return 0;
}

}  // namespace Zerapet::Vlmctl
