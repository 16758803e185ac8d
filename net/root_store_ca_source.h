// The emulated machine's root certificate store as a CA source of the HTTP
// agent: what the user's "ROOT" store of the current environment root holds
// is trusted, as Windows' own TLS trusts it.
#pragma once

#include "net/win_http_agent.h"

namespace Zerapet::Network {

class UserRootStoreCaSource final : public ICaCertificateSource {
 public:
  // The store's certificates as it holds them now; none when the
  // environment root or the store cannot be opened.
  std::vector<std::vector<std::uint8_t>> CaCertificates() const override;
};

}  // namespace Zerapet::Network
