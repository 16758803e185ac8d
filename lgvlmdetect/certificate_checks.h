// What the exports ask of a certificate read from the key: its expiry date in
// local time, and whether the user's personal store holds it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Zerapet::LgVlmDetect {

// The local date of the certificate's NotAfter as "%4d-%02d-%02d"; empty
// when the bytes are not a DER X.509 certificate.
std::string LocalExpiryDate(std::span<const std::uint8_t> certificate);

enum class StoreLookup {
  kFound,       // a stored certificate has the same issuer and serial number
  kMissing,     // none has
  kNotDecoded,  // the bytes are not a DER X.509 certificate
};

// Looks for a certificate with the issuer (encoded name, byte for byte) and
// serial number of `certificate` among `stored` (encoded certificates; those
// that do not decode are passed over).
StoreLookup FindByIssuerAndSerial(std::span<const std::uint8_t> certificate,
                                  const std::vector<std::vector<std::uint8_t>>& stored);

}  // namespace Zerapet::LgVlmDetect
