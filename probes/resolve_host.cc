// ResolveHostIPv4: a name through the resolver, dotted text through its
// reverse name, and a plain DNS query for the text when both find nothing.
#include <algorithm>
#include <cctype>

#include "platform/name_resolution.h"
#include "probes/network_probes.h"

namespace Zerapet::System {
namespace {

bool HasAlphabeticCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

// Step one of two: the resolver's entry for the text, as gethostbyname (a
// name) or gethostbyaddr (dotted text with a reverse name, whose entry
// lists the address itself) finds it.
std::vector<Platform::Ipv4Address> HostEntryAddresses(std::string_view host) {
  if (HasAlphabeticCharacter(host)) return Platform::ResolveNameIpv4(host);
  const auto address = Platform::ParseIpv4Literal(host);
  if (address && Platform::HasReverseName(*address)) return {*address};
  return {};
}

}  // namespace

std::vector<std::string> ResolveHostIPv4(std::string_view host) {
  // The text ends at its first null character, as the C interfaces read it.
  host = host.substr(0, host.find('\0'));
  // No text names nothing (a DNS query for it would ask for the root).
  if (host.empty()) return {};
  std::vector<std::string> addresses;
  for (const Platform::Ipv4Address& address : HostEntryAddresses(host)) {
    addresses.push_back(Platform::Ipv4Text(address));
  }
  if (!addresses.empty()) return addresses;
  // Nothing yet: the first A record of a DNS query for the text itself.
  if (const auto first = Platform::QueryFirstARecord(host)) {
    addresses.push_back(Platform::Ipv4Text(*first));
  }
  return addresses;
}

}  // namespace Zerapet::System
