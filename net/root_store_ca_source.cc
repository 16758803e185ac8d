/*
 * Reads the user's ROOT certificate store afresh on each call and returns the certificates by
 * value, keeping nothing in between.
 */
#include "net/root_store_ca_source.h"

#include "platform/certificate_store.h"
#include "platform/current_environment.h"

namespace Zerapet::Network {

std::vector<std::vector<std::uint8_t>> UserRootStoreCaSource::CaCertificates() const {
  std::vector<std::vector<std::uint8_t>> certificates;
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr || Platform::ReadUserCertificateStore(root->registry(), u"ROOT",
                                                            certificates) != Win32Error::kSuccess) {
    // Drops whatever a failed read may have left, so callers get no partial list.
    certificates.clear();
  }
  return certificates;
}

}  // namespace Zerapet::Network
