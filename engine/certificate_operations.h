// The certificate operations of the check/fix objects and the named checks,
// over the current user's system stores ("ROOT", "CA", "MY") of the
// environment root and the certificates the program carries.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/error_codes.h"

namespace Zerapet::Assistant {

// 0 when the store holds a certificate whose subject contains `name`
// (ignoring case) and whose first subject organization (OID 2.5.4.10) is
// exactly `name`; E_FAIL otherwise, and when the store cannot be opened.
// Certificates that do not decode are passed over.
HResult FindCertificateByOrganization(std::u16string_view name, std::u16string_view store);
// The same with the subject common name (OID 2.5.4.3).
HResult FindCertificateByCommonName(std::u16string_view name, std::u16string_view store);

// Adds the DER certificate to the store, replacing an equal one: 0; E_ABORT
// when the user declines a new root certificate; E_FAIL for any other
// failure.
HResult ImportCertificate(std::span<const std::uint8_t> der, std::u16string_view store);

// The program's certificate resource of that name (type "CERT"; names are
// compared without case), or nothing.
std::optional<std::span<const std::uint8_t>> CertificateResource(std::string_view name);
// ImportCertificate of that resource; E_FAIL when there is none.
HResult ImportResourceCertificate(std::string_view name, std::u16string_view store);

}  // namespace Zerapet::Assistant
