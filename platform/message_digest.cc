#include "platform/message_digest.h"

#include <openssl/evp.h>

namespace Zerapet::Platform {
namespace {

std::vector<std::uint8_t> Digest(const EVP_MD* kind, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, kind, nullptr) != 1) {
    return {};
  }
  digest.resize(length);
  return digest;
}

}  // namespace

std::vector<std::uint8_t> Md5Digest(std::span<const std::uint8_t> bytes) {
  return Digest(EVP_md5(), bytes);
}

std::vector<std::uint8_t> Sha1Digest(std::span<const std::uint8_t> bytes) {
  return Digest(EVP_sha1(), bytes);
}

}  // namespace Zerapet::Platform
