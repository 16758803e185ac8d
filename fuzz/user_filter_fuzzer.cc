// Reads arbitrary bytes as Internet Explorer's compatibility view list
// "UserFilter" (the first byte chooses how many UTF-16 units of what follows
// are the site, the rest is the list): nothing may crash, and a site just
// appended to a list that is shorter than a header is found in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/compatibility_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Zerapet::Assistant;
  if (size == 0) return 0;
  std::size_t site_units = data[0] % 64;
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  if (site_units * 2 > rest.size()) site_units = rest.size() / 2;
  std::u16string site(site_units, u'\0');
  for (std::size_t i = 0; i < site_units; ++i) {
    site[i] = static_cast<char16_t>(rest[2 * i] | rest[2 * i + 1] << 8);
  }
  const std::span<const std::uint8_t> list = rest.subspan(site_units * 2);

  CompatibilityListHolds(list, site);
  const auto appended = AppendToCompatibilityList(list, site);
  const std::size_t base =
      list.size() < kCompatibilityListHeaderSize ? kCompatibilityListHeaderSize : list.size();
  if (appended.size() != base + 18 + 2 * site.size()) std::abort();
  if (list.size() < kCompatibilityListHeaderSize && !CompatibilityListHolds(appended, site)) {
    std::abort();
  }
  return 0;
}
