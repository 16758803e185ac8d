// vlmctl security-center list [--json]
// vlmctl security-center add antivirus|firewall NAME [--disabled] [--outdated]
//        [--company TEXT] [--version TEXT] [--namespace NS] [--property NAME=TYPE:VALUE]...
// vlmctl security-center remove antivirus|firewall NAME [--namespace NS]
//
// The Security Center's products as the assistant reads them, the Windows
// Firewall and Automatic Updates; adding and removing the products kept in
// the root's emulated WMI repository.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/case_fold.h"
#include "platform/wmi/wmi_repository.h"
#include "probes/security_products.h"
#include "tools/vlmctl/vlmctl_context.h"

namespace Zerapet::Vlmctl {
namespace {

namespace wmi = Platform::wmi;
using Json = nlohmann::ordered_json;

// Shows the security products of the emulated machine and edits the rows they are kept in. For
// list, Collect puts the results of the probes into one JSON value, which is either dumped or laid
// out by PrintTable, so both forms come from the same data. For add and remove, ParseRequest fills
// a ProductRequest, and ChangeProducts reads the rows of the class, changes the list in memory and
// writes it back whole. Both sides find their default namespace through AssistantNamespace. Exit
// codes are 0 for success, 1 for a failure and 2 for wrong usage.
constexpr char kUsage[] =
    "usage: vlmctl security-center list [--json]\n"
    "       vlmctl security-center add antivirus|firewall NAME [--disabled] [--outdated]\n"
    "              [--company TEXT] [--version TEXT] [--namespace NS]\n"
    "              [--property NAME=TYPE:VALUE]...   (TYPE: uint32, string, boolean, ...;\n"
    "                                                VALUE null for a null value)\n"
    "       vlmctl security-center remove antivirus|firewall NAME [--namespace NS]\n";

// AssistantNamespace tries this one first, and ChangeProducts compares the chosen namespace with
// it to decide which form a new row takes.
constexpr std::u16string_view kNewerNamespace = u"root\\SecurityCenter2";
constexpr std::u16string_view kOlderNamespace = u"root\\SecurityCenter";
// productState of root\SecurityCenter2: the product is registered (bit
// 18), on (bit 12), signatures out of date (low byte 0x10).
constexpr std::uint32_t kRegisteredState = 0x40000;
constexpr std::uint32_t kOutdatedSignatures = 0x10;

// PrintProducts and PrintTable compare this text with 0x00000000, so its form, eight lowercase
// digits after 0x, must not change. Ten characters and the final null fit into text.
std::string Hex(HResult hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<std::uint32_t>(hr));
  return text;
}

// The namespace the assistant reads: the newer one where the machine has it.
std::optional<std::u16string> AssistantNamespace(const Platform::EnvironmentRoot& root) {
  std::filesystem::path folder;
  for (const auto name : {kNewerNamespace, kOlderNamespace}) {
    if (wmi::OpenNamespace(root, name, folder) == hresult::kOk) return std::u16string(name);
  }
  return std::nullopt;
}

Json Collect(const Platform::EnvironmentRoot& root) {
  Json json;
  const auto name_space = AssistantNamespace(root);
  json["namespace"] = name_space ? Utf16ToUtf8(*name_space) : "";
  std::vector<System::Security::AntiVirusProductInfo> antivirus;
  const HResult antivirus_result = System::Security::GetAntiVirusProducts(antivirus);
  // The empty array is put in first, so products is there even when the query fails or finds
  // nothing.
  json["antivirus"] = {{"result", Hex(antivirus_result)}, {"products", Json::array()}};
  for (const auto& product : antivirus) {
    json["antivirus"]["products"].push_back({{"name", Utf16ToUtf8(product.name)},
                                             {"enabled", product.enabled},
                                             {"up_to_date", product.up_to_date},
                                             {"company", Utf16ToUtf8(product.company)},
                                             {"version", Utf16ToUtf8(product.version)}});
  }
  std::vector<System::Security::FirewallProductInfo> firewalls;
  const HResult firewall_result = System::Security::GetFirewallProducts(firewalls);
  json["firewall"] = {{"result", Hex(firewall_result)}, {"products", Json::array()}};
  for (const auto& product : firewalls) {
    json["firewall"]["products"].push_back({{"name", Utf16ToUtf8(product.name)},
                                            {"enabled", product.enabled},
                                            {"company", Utf16ToUtf8(product.company)},
                                            {"version", Utf16ToUtf8(product.version)}});
  }
  bool firewall_on = false;
  const HResult windows_firewall = System::Security::IsWindowsFirewallEnabled(firewall_on);
  json["windows_firewall"] = {{"result", Hex(windows_firewall)},
                              {"enabled", Succeeded(windows_firewall) && firewall_on}};
  std::int32_t level = 0;
  const bool updates = System::Security::IsAutomaticUpdateEnabled(&level);
  json["automatic_updates"] = {{"enabled", updates}, {"level", level}};
  return json;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// Columns a text takes on a terminal: East Asian wide characters take two.
std::size_t Columns(const std::string& utf8) {
  std::size_t columns = 0;
  // A surrogate pair counts through its first half, which lies outside the wide ranges and adds
  // one column; U+AC00 adds two.
  for (const char16_t unit : Utf8ToUtf16(utf8)) {
    if (unit >= 0xDC00 && unit <= 0xDFFF) continue;  // second half of a pair
    const bool wide = (unit >= 0x1100 && unit <= 0x115F) || (unit >= 0x2E80 && unit <= 0xA4CF) ||
                      (unit >= 0xAC00 && unit <= 0xD7A3) || (unit >= 0xF900 && unit <= 0xFAFF) ||
                      (unit >= 0xFE30 && unit <= 0xFE4F) || (unit >= 0xFF00 && unit <= 0xFF60) ||
                      (unit >= 0xFFE0 && unit <= 0xFFE6);
    columns += wide ? 2 : 1;
  }
  return columns;
}

// The text padded with blanks to `width` columns (at least one blank after).
std::string Pad(const std::string& utf8, std::size_t width) {
  const std::size_t columns = Columns(utf8);
  // The word yes padded to 9 gets six blanks; a text as wide as the column or wider gets one, and
  // the test also keeps the unsigned subtraction from wrapping round.
  return utf8 + std::string(columns < width ? width - columns : 1, ' ');
}

// antivirus must fit the list: only antivirus entries carry up_to_date, and a missing key must not
// be read from a const Json. A failed query and an empty list each end in one line without column
// headings.
void PrintProducts(const Json& list, bool antivirus, std::ostream& out) {
  // 0x00000001 is S_FALSE, which is a success code too, so the products are still printed.
  if (list["result"] != "0x00000000" && list["result"] != "0x00000001") {
    out << "  (query failed: " << list["result"].get<std::string>() << ")\n";
    return;
  }
  if (list["products"].empty()) {
    out << "  (none)\n";
    return;
  }
  out << "  " << Pad("Name", 30) << Pad("Enabled", 9);
  if (antivirus) out << Pad("Up to date", 12);
  out << Pad("Company", 20) << "Version\n";
  for (const auto& product : list["products"]) {
    out << "  " << Pad(product["name"].get<std::string>(), 30)
        << Pad(YesNo(product["enabled"].get<bool>()), 9);
    if (antivirus) out << Pad(YesNo(product["up_to_date"].get<bool>()), 12);
    out << Pad(product["company"].get<std::string>(), 20) << product["version"].get<std::string>()
        << "\n";
  }
}

void PrintTable(const Json& json, std::ostream& out) {
  const auto& name_space = json["namespace"].get_ref<const std::string&>();
  out << "Security Center: " << (name_space.empty() ? "none on this Windows" : name_space)
      << "\n\nAntivirus products:\n";
  PrintProducts(json["antivirus"], true, out);
  out << "\nFirewall products:\n";
  PrintProducts(json["firewall"], false, out);
  const auto& firewall = json["windows_firewall"];
  out << "\nWindows Firewall:  ";
  if (firewall["result"] != "0x00000000") {
    out << "not available (" << firewall["result"].get<std::string>() << ")\n";
  } else {
    out << (firewall["enabled"].get<bool>() ? "on" : "off") << "\n";
  }
  static constexpr const char* kLevels[] = {"not configured", "disabled", "notify before download",
                                            "notify before installation", "scheduled installation"};
  const auto level = json["automatic_updates"]["level"].get<std::int32_t>();
  // Only 0 to 4 may index kLevels: level 3 reads as notify before installation, 7 as unknown.
  out << "Automatic Updates: " << (json["automatic_updates"]["enabled"].get<bool>() ? "on" : "off")
      << " (" << (level >= 0 && level <= 4 ? kLevels[level] : "unknown") << ")\n";
}

// Writes 32 random hexadecimal digits in the 8-4-4-4-12 form within braces, 38 characters in all.
// The size test leaves out the dash before the first group, when guid is still just the opening
// brace.
std::string NewGuid() {
  std::random_device random;
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::string guid = "{";
  for (const int group : {8, 4, 4, 4, 12}) {
    if (guid.size() > 1) guid += '-';
    for (int i = 0; i < group; ++i) guid += "0123456789ABCDEF"[digit(random)];
  }
  return guid + "}";
}

// "NAME=TYPE:VALUE" as a stored property; false when it is not one.
bool ParseProperty(const std::string& text, wmi::Property& out, std::string& error) {
  const std::size_t equals = text.find('=');
  // The colon is looked for from the equals sign on and the first one counts, so the value may
  // hold more of them: path=string:C:\x splits at 4 and 11 into path, string and C:\x.
  const std::size_t colon = text.find(':', equals == std::string::npos ? 0 : equals);
  if (equals == std::string::npos || colon == std::string::npos) {
    error = "a property is NAME=TYPE:VALUE, not " + text;
    return false;
  }
  const std::string type = text.substr(equals + 1, colon - equals - 1);
  const std::string value = text.substr(colon + 1);
  // The value as JSON when it reads as such (numbers, true, null), else as
  // a text; the class file's own reader checks it against its type.
  Json parsed = Json::parse(value, nullptr, false);
  // For uint32:5 the parsed number 5 stays, but string:5 must remain the text 5, so the two text
  // types do not keep the JSON reading. The bare word null gives a null value for them as well and
  // so cannot be stored as a text.
  if (parsed.is_discarded() || type == "string" || type == "datetime") {
    parsed = value == "null" ? Json() : Json(value);
  }
  // This is a class file with one instance of one property, so that the reader's type checks apply
  // to it; front().front() below is therefore the whole result.
  const Json document = {
      {"instances", {{{text.substr(0, equals), {{"type", type}, {"value", parsed}}}}}}};
  std::vector<wmi::Instance> instances;
  if (!wmi::ParseClassFile(document.dump(), instances, &error)) return false;
  out = instances.front().front();
  return true;
}

// Replaces in place or appends, so setting a name that the row already has does not add a second
// property.
void SetProperty(wmi::Instance& instance, wmi::Property property) {
  for (auto& existing : instance) {
    if (existing.name == property.name) {
      existing = std::move(property);
      return;
    }
  }
  instance.push_back(std::move(property));
}

struct ProductRequest {
  std::u16string class_name;
  std::u16string name;
  // Unset unless --namespace is given; ChangeProducts then falls back to AssistantNamespace.
  std::optional<std::u16string> name_space;
  bool disabled = false;
  bool outdated = false;
  std::u16string company;
  std::u16string version;
  std::vector<wmi::Property> extra;
};

// Reads "antivirus|firewall NAME [options]"; false after printing why.
bool ParseRequest(Arguments args, bool adding, ProductRequest& request, std::ostream& err) {
  if (args.size() < 2 || (args[0] != "antivirus" && args[0] != "firewall")) {
    err << kUsage;
    return false;
  }
  request.class_name = args[0] == "antivirus" ? u"AntiVirusProduct" : u"FirewallProduct";
  request.name = Utf8ToUtf16(args[1]);
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& option = args[i];
    // An option at the end without its value fails the branches that need one and falls through to
    // the usage text.
    const bool has_value = i + 1 < args.size();
    // This is the one option that remove takes as well; the others are tested together with
    // adding.
    if (option == "--namespace" && has_value) {
      request.name_space = Utf8ToUtf16(args[++i]);
    } else if (adding && option == "--disabled") {
      request.disabled = true;
    } else if (adding && option == "--outdated") {
      request.outdated = true;
    } else if (adding && option == "--company" && has_value) {
      request.company = Utf8ToUtf16(args[++i]);
    } else if (adding && option == "--version" && has_value) {
      request.version = Utf8ToUtf16(args[++i]);
    } else if (adding && option == "--property" && has_value) {
      wmi::Property property;
      std::string error;
      if (!ParseProperty(args[++i], property, error)) {
        err << "vlmctl: " << error << "\n";
        return false;
      }
      request.extra.push_back(std::move(property));
    } else {
      err << kUsage;
      return false;
    }
  }
  return true;
}

// The row of a new product in the form of its namespace.
wmi::Instance NewProduct(const ProductRequest& request, bool newer) {
  using wmi::CimType;
  const bool antivirus = request.class_name == u"AntiVirusProduct";
  wmi::Instance row = {{u"displayName", CimType::kString, request.name},
                       {u"instanceGuid", CimType::kString, Utf8ToUtf16(NewGuid())}};
  if (newer) {
    // With the bits noted above, an enabled product with old signatures gets 0x40000 + 0x1000 +
    // 0x10 = 0x41010, and a disabled one with current signatures stays at 0x40000.
    std::uint32_t state = kRegisteredState;
    if (!request.disabled) state |= System::Security::kProductStateEnabledBit;
    if (request.outdated) state |= kOutdatedSignatures;
    row.push_back({u"productState", CimType::kUint32, std::uint64_t{state}});
  } else {
    // The older form has separate properties in place of the state word, and it is the only one in
    // which company and version are stored.
    row.push_back({u"companyName", CimType::kString, request.company});
    row.push_back({u"versionNumber", CimType::kString, request.version});
    if (antivirus) {
      row.push_back({u"onAccessScanningEnabled", CimType::kBoolean, !request.disabled});
      row.push_back({u"productUptoDate", CimType::kBoolean, !request.outdated});
    } else {
      row.push_back({u"enabled", CimType::kBoolean, !request.disabled});
    }
  }
  // The extra properties come last so that they can override what was derived above, for instance
  // productState or instanceGuid.
  for (const auto& property : request.extra) SetProperty(row, property);
  return row;
}

// The comparison is exact, case included. A row whose displayName is missing, null or not a string
// has no name to match, so remove keeps it.
bool IsNamed(const wmi::Instance& row, std::u16string_view name) {
  const auto* property = wmi::FindProperty(row, u"displayName");
  const auto* text = property == nullptr ? nullptr : std::get_if<std::u16string>(&property->value);
  return text != nullptr && *text == name;
}

int ChangeProducts(Context& context, Arguments args, bool adding) {
  ProductRequest request;
  if (!ParseRequest(args, adding, request, context.err())) return 2;
  Platform::EnvironmentRoot* root = context.Environment();
  if (root == nullptr) return 1;
  const auto name_space = request.name_space ? request.name_space : AssistantNamespace(*root);
  std::filesystem::path folder;
  if (!name_space || wmi::OpenNamespace(*root, *name_space, folder) != hresult::kOk) {
    context.err() << "vlmctl: this Windows has no Security Center namespace "
                  << (name_space ? Utf16ToUtf8(*name_space) : std::string()) << "\n";
    return 1;
  }
  std::vector<wmi::Instance> rows;
  std::string error;
  // An invalid class is not an error here: the namespace may have no products of this kind yet,
  // and add must be able to store the first.
  if (const HResult hr = wmi::ReadInstances(folder, request.class_name, rows, &error);
      Failed(hr) && hr != wmi::kWbemEInvalidClass) {
    context.err() << "vlmctl: " << error << "\n";
    return 1;
  }
  if (adding) {
    // Case is ignored because the namespace may come from the command line: ROOT\SECURITYCENTER2
    // must also give the newer form. Other namespaces get the older one. Names already present are
    // not looked for, so adding one twice makes two rows.
    rows.push_back(NewProduct(request, Platform::EqualsIgnoringCase(*name_space, kNewerNamespace)));
  } else {
    const auto before = rows.size();
    // All rows of that name go at once; when there are none, the command ends before anything is
    // written.
    std::erase_if(rows, [&](const wmi::Instance& row) { return IsNamed(row, request.name); });
    if (rows.size() == before) {
      context.err() << "vlmctl: no product named " << Utf16ToUtf8(request.name) << "\n";
      return 1;
    }
  }
  // The rows read above are written back together with the change, so rows must still hold the
  // products that were not touched.
  if (const HResult hr = wmi::WriteInstances(folder, request.class_name, rows); Failed(hr)) {
    context.err() << "vlmctl: cannot write the products: " << Hex(hr) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int RunSecurityCenterCommand(Context& context, Arguments args) {
  if (args.empty()) {
    context.err() << kUsage;
    return 2;
  }
  if (args[0] == "add") return ChangeProducts(context, args.subspan(1), true);
  if (args[0] == "remove") return ChangeProducts(context, args.subspan(1), false);
  // After this test a second argument can only be --json, which is why the size alone picks the
  // form below.
  if (args[0] != "list" || args.size() > 2 || (args.size() == 2 && args[1] != "--json")) {
    context.err() << kUsage;
    return 2;
  }
  Platform::EnvironmentRoot* root = context.Environment();
  if (root == nullptr) return 1;
  const Json json = Collect(*root);
  if (args.size() == 2) {
    // The output is compact, on one line. The replace handler puts U+FFFD where bytes are not
    // valid UTF-8; the default handler would throw.
    context.out() << json.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  } else {
    PrintTable(json, context.out());
  }
  return 0;
}

}  // namespace Zerapet::Vlmctl
