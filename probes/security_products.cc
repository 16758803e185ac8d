/*
 * Reads the registered firewall and antivirus products over WMI and turns each row into a plain
 * record. Both public functions empty the caller's list and pass QueryProducts a callback that
 * appends one record per row. QueryProducts settles which namespace answers and tells the callback
 * its generation, because the two describe a product differently: one packs the state into a
 * single number, the other has a property for each fact.
 */
#include "probes/security_products.h"

#include <functional>
#include <string_view>

#include "probes/easy_wmi_query.h"

namespace Zerapet::System::Security {
namespace {

constexpr std::u16string_view kSecurityCenter2 = u"root\\SecurityCenter2";
constexpr std::u16string_view kSecurityCenter = u"root\\SecurityCenter";

// root\SecurityCenter2 (Vista and later) is generation 2, root\SecurityCenter
// (XP) generation 1.
constexpr int kNewerGeneration = 2;
constexpr int kOlderGeneration = 1;

// Connects to the newer namespace, else the older one, queries `class_name`
// and hands every row with its generation to `row`.
HResult QueryProducts(std::u16string_view class_name,
                      const std::function<void(CEasyWMIObject&, int)>& row) {
  EasyWMIQuery query;
  HResult hr = query.Initialize();
  if (Failed(hr)) return hr;
  int generation = kNewerGeneration;
  // Only a failed connection leads to the older namespace. Once this one connects, a failing query
  // is returned as it is, and the generation stays at 2 for all rows.
  hr = query.Connect(kSecurityCenter2);
  if (Failed(hr)) {
    generation = kOlderGeneration;
    hr = query.Connect(kSecurityCenter);
    if (Failed(hr)) return hr;
  }
  hr = query.Query(class_name);
  if (Failed(hr)) return hr;
  return query.ForEach([&](CEasyWMIObject& object) { row(object, generation); });
}

std::uint32_t ProductState(const CEasyWMIObject& object) {
  return static_cast<std::uint32_t>(object.GetInteger(u"productState"));
}

}  // namespace

HResult GetFirewallProducts(std::vector<FirewallProductInfo>& products) {
  products.clear();
  return QueryProducts(u"FirewallProduct", [&products](CEasyWMIObject& object, int generation) {
    FirewallProductInfo product;
    product.name = object.GetString(u"DisplayName");
    // Company and version are read only in the older branch and otherwise keep their empty
    // defaults.
    if (generation == kNewerGeneration) {
      product.enabled = (ProductState(object) & kProductStateEnabledBit) != 0;
    } else {
      product.enabled = object.GetBool(u"Enabled");
      product.company = object.GetString(u"CompanyName");
      product.version = object.GetString(u"VersionNumber");
    }
    products.push_back(std::move(product));
  });
}

HResult GetAntiVirusProducts(std::vector<AntiVirusProductInfo>& products) {
  products.clear();
  return QueryProducts(u"AntiVirusProduct", [&products](CEasyWMIObject& object, int generation) {
    AntiVirusProductInfo product;
    product.name = object.GetString(u"DisplayName");
    if (generation == kNewerGeneration) {
      // One number answers both questions. For 0x41000, bit 0x1000 is set and the low byte is 0:
      // enabled and up to date. For 0x40010 the bit is clear and the low byte is 0x10: off and out
      // of date.
      const std::uint32_t state = ProductState(object);
      product.enabled = (state & kProductStateEnabledBit) != 0;
      product.up_to_date = (state & kProductStateSignatureMask) == 0;
    } else {
      product.enabled = object.GetBool(u"onAccessScanningEnabled");
      product.up_to_date = object.GetBool(u"productUptoDate");
      product.company = object.GetString(u"CompanyName");
      product.version = object.GetString(u"VersionNumber");
    }
    products.push_back(std::move(product));
  });
}

}  // namespace Zerapet::System::Security
