// A token's certificate value as the module hands it over: arbitrary bytes
// decoded as DER X.509 and turned into the local end-time text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "qzforvlmrbk/certificate_end_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  const auto not_after = Zerapet::TokenState::CertificateNotAfter(bytes);
  const auto text = Zerapet::TokenState::CertificateEndText(bytes);
  // Text only for a certificate; a certificate has a text unless its moment
  // has no local time.
  if (text && !not_after) std::abort();
  if (text && (text->size() < 16 || text->size() > 40)) std::abort();
  return 0;
}
