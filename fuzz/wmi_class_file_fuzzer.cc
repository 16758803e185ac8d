// Reads arbitrary text as a stored WMI class (the Security Center's product
// rows): no crash and no exception; every property converts to the value
// WMI would hand out; what reads is written back as text that reads as the
// same instances.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/wmi/wmi_repository.h"

namespace wmi = Zerapet::Platform::wmi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<wmi::Instance> instances;
  if (!wmi::ParseClassFile(text, instances, nullptr)) return 0;
  for (const auto& instance : instances) {
    for (const auto& property : instance) {
      const auto value = wmi::ToVariant(property);
      const bool null = std::holds_alternative<std::monostate>(property.value);
      if (null != (value.type == wmi::VarType::kNull)) std::abort();
      if (wmi::FindProperty(instance, property.name) != &property) std::abort();
    }
  }
  std::vector<wmi::Instance> again;
  if (!wmi::ParseClassFile(wmi::FormatClassFile(instances), again, nullptr)) std::abort();
  if (again.size() != instances.size()) std::abort();
  for (std::size_t i = 0; i < instances.size(); ++i) {
    if (again[i].size() != instances[i].size()) std::abort();
    for (std::size_t j = 0; j < instances[i].size(); ++j) {
      const auto& before = instances[i][j];
      const auto& after = again[i][j];
      if (before.name != after.name || before.type != after.type || before.value != after.value) {
        std::abort();
      }
    }
  }
  return 0;
}
