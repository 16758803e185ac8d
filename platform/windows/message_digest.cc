// MD5 and SHA-1 through BCrypt (Windows' own provider; Debian has no MinGW
// build of OpenSSL).
#include "platform/message_digest.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <limits>
#include <memory>

namespace Zerapet::Platform {
namespace {

// Hashes a byte span in one pass, with a provider that each call opens and closes again. Both
// public functions go through Digest and differ only in the algorithm they name. Digest opens the
// provider, asks for the digest length, then creates, feeds and finishes the hash; a failure at
// any step gives an empty vector, and the deleters release what was opened by then.
struct AlgorithmClose {
  void operator()(void* algorithm) const { BCryptCloseAlgorithmProvider(algorithm, 0); }
};
struct HashDestroy {
  void operator()(void* hash) const { BCryptDestroyHash(hash); }
};

std::vector<std::uint8_t> Digest(const wchar_t* algorithm_name,
                                 std::span<const std::uint8_t> bytes) {
  // BCryptHashData counts in a ULONG, so a longer input is refused here instead of being cut by
  // the cast below.
  if (bytes.size() > std::numeric_limits<ULONG>::max()) return {};
  BCRYPT_ALG_HANDLE opened = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&opened, algorithm_name, nullptr, 0))) return {};
  const std::unique_ptr<void, AlgorithmClose> algorithm(opened);
  DWORD length = 0;
  ULONG answered = 0;
  if (!BCRYPT_SUCCESS(BCryptGetProperty(algorithm.get(), BCRYPT_HASH_LENGTH,
                                        reinterpret_cast<PUCHAR>(&length), sizeof length, &answered,
                                        0))) {
    return {};
  }
  BCRYPT_HASH_HANDLE created = nullptr;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm.get(), &created, nullptr, 0, nullptr, 0, 0))) {
    return {};
  }
  // Declared after algorithm and so destroyed before it: the hash goes before its provider.
  const std::unique_ptr<void, HashDestroy> hash(created);
  // BCryptHashData takes a non-const pointer but only reads the bytes.
  if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), const_cast<PUCHAR>(bytes.data()),
                                     static_cast<ULONG>(bytes.size()), 0))) {
    return {};
  }
  std::vector<std::uint8_t> digest(length);
  if (!BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest.data(), length, 0))) return {};
  return digest;
}

}  // namespace

std::vector<std::uint8_t> Md5Digest(std::span<const std::uint8_t> bytes) {
  return Digest(BCRYPT_MD5_ALGORITHM, bytes);
}

std::vector<std::uint8_t> Sha1Digest(std::span<const std::uint8_t> bytes) {
  return Digest(BCRYPT_SHA1_ALGORITHM, bytes);
}

}  // namespace Zerapet::Platform
