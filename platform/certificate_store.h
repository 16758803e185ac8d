// The current user's system certificate stores ("MY", "CA", "ROOT" ...) kept
// in the emulated registry where Windows keeps them:
// HKCU\Software\Microsoft\SystemCertificates\<store>\Certificates\<thumbprint>
// (the certificate's SHA-1 digest in upper-case hexadecimal), value "Blob"
// (REG_BINARY) holding the serialized certificate: property elements, each
// {property id, encoding type 1, byte count (32-bit little-endian), bytes},
// the certificate itself being the element of property 32.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error_codes.h"
#include "platform/registry/registry.h"

namespace Zerapet::Platform {

using CertificateBytes = std::vector<std::uint8_t>;

// The encoded certificate of a serialized-certificate blob; nothing when the
// blob is malformed or holds no certificate element.
std::optional<CertificateBytes> CertificateFromSerialized(std::span<const std::uint8_t> blob);
// A blob holding the SHA-1 property and the certificate, as Windows writes it.
std::vector<std::uint8_t> SerializeCertificate(std::span<const std::uint8_t> encoded);

// Every certificate of the store, in key order. A store that was never
// written is empty; entries whose blob is malformed are passed over.
// Registry failures other than a missing key are answered as they are.
Win32Error ReadUserCertificateStore(Registry& registry, std::u16string_view store,
                                    std::vector<CertificateBytes>& certificates);
// Adds (or replaces) a certificate in the store.
Win32Error AddToUserCertificateStore(Registry& registry, std::u16string_view store,
                                     std::span<const std::uint8_t> encoded);

}  // namespace Zerapet::Platform
