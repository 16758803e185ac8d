// Makes X.509 certificates with OpenSSL: the build's stand-ins for the
// carried certificates that cannot be obtained, and the tests' own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct evp_pkey_st;

namespace Zerapet::CertificateMaker {

// Attributes in encoded order, e.g. {{"C", "CN"}, {"O", "CFCA Root CA"}}.
using Name = std::vector<std::pair<std::string, std::string>>;

struct KeyFree {
  void operator()(evp_pkey_st* key) const;
};
using KeyPtr = std::unique_ptr<evp_pkey_st, KeyFree>;

struct Request {
  Name subject;
  std::string not_before;  // "YYYYMMDDhhmmssZ", UTC
  std::string not_after;
  bool certificate_authority = true;
};

struct Made {
  std::vector<std::uint8_t> der;
  Name subject;
  KeyPtr key;  // the signing key of certificates it issues
};

// A certificate with a new key, signed by `issuer` (self-signed when null).
// Nothing when OpenSSL refuses a part of the request.
std::optional<Made> Make(const Request& request, const Made* issuer = nullptr);

// The DER certificate as one PEM block "CERTIFICATE".
std::string ToPem(const std::vector<std::uint8_t>& der);

}  // namespace Zerapet::CertificateMaker
