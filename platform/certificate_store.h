// The current user's system certificate stores ("MY", "CA", "ROOT" ...) kept
// in the emulated registry where Windows keeps them:
// HKCU\Software\Microsoft\SystemCertificates\<store>\Certificates\<thumbprint>
// (the certificate's SHA-1 digest in upper-case hexadecimal), value "Blob"
// (REG_BINARY) holding the serialized certificate: property elements, each
// {property id, encoding type 1, byte count (32-bit little-endian), bytes},
// the certificate itself being the element of property 32.
//
// Reading a store sees what programs see through Windows' current-user store
// of that name: the user's own certificates, then those of the user's
// group-policy store (HKCU\Software\Policies\Microsoft\SystemCertificates)
// and of the machine's stores under HKLM (SOFTWARE\Microsoft\SystemCertificates,
// its group-policy and EnterpriseCertificates stores,
// and for "ROOT" also "AuthRoot"). "MY" is the user's alone. Adding and
// deleting work on the user's own store, as Windows' do on the user's
// store.
//
// Adding a certificate that "ROOT" does not hold yet asks the user first, as
// Windows' own security warning does, through the process's message
// presenter.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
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

// A store name that is empty or holds a backslash is refused with
// ERROR_INVALID_NAME by every operation below.

// One entry of a store: its key name and the certificate of its blob.
struct StoredCertificate {
  std::u16string thumbprint;
  // Nothing when the entry has no "Blob" value or the blob is malformed.
  std::optional<CertificateBytes> encoded;
  // The key of the store that holds it (e.g. the machine's "AuthRoot":
  // "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\SystemCertificates\AuthRoot"),
  // and whether that is the user's own store.
  std::u16string location;
  bool users_own = true;
};

// Every entry of the store as programs see it, damaged ones included: store
// by store in the order above, each in key order; a thumbprint met again in
// a later store is passed over. A store that was never written is empty.
// Registry failures other than a missing key are answered as they are.
Win32Error ListUserCertificateStore(Registry& registry, std::u16string_view store,
                                    std::vector<StoredCertificate>& entries);
// Every certificate of the store as programs see it, in the order above;
// entries whose blob is malformed are passed over.
Win32Error ReadUserCertificateStore(Registry& registry, std::u16string_view store,
                                    std::vector<CertificateBytes>& certificates);
// Adds (or replaces) a certificate in the store. ERROR_INVALID_DATA when the
// bytes are not one DER X.509 certificate; ERROR_CANCELLED, with nothing
// written, when the user declines a new root certificate.
Win32Error AddToUserCertificateStore(Registry& registry, std::u16string_view store,
                                     std::span<const std::uint8_t> encoded);
// Removes the entry of that thumbprint (hexadecimal, either case);
// ERROR_FILE_NOT_FOUND when the store has none.
Win32Error DeleteFromUserCertificateStore(Registry& registry, std::u16string_view store,
                                          std::u16string_view thumbprint);

}  // namespace Zerapet::Platform
