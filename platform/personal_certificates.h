// The current user's personal certificate store ("MY"), read whole. On Linux
// the store of the emulated Windows in the environment root this process uses
// ($VLM_ROOT, else the default root; personal_certificates.cc); on Windows
// the user's real system store through crypt32
// (windows/personal_certificates.cc).
#pragma once

#include <cstdint>
#include <vector>

namespace Zerapet::Platform {

// Every certificate of the store, encoded. False when the store cannot be
// opened or read.
bool ReadPersonalCertificates(std::vector<std::vector<std::uint8_t>>& certificates);

}  // namespace Zerapet::Platform
