#include "platform/personal_certificates.h"

#include "platform/certificate_store.h"
#include "platform/default_environment.h"

namespace Zerapet::Platform {

bool ReadPersonalCertificates(std::vector<std::vector<std::uint8_t>>& certificates) {
  certificates.clear();
  // Opened for this call only: a library keeps no state between calls.
  const auto root = OpenDefaultEnvironment();
  if (!root) return false;
  return ReadUserCertificateStore(root->registry(), u"MY", certificates) == Win32Error::kSuccess;
}

}  // namespace Zerapet::Platform
