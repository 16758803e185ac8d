#include "common/digest.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <fstream>
#include <memory>

#include "common/hex.h"

namespace Zerapet {
namespace {

struct MdContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdContext = std::unique_ptr<EVP_MD_CTX, MdContextFree>;

struct MdFree {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
using MessageDigest = std::unique_ptr<EVP_MD, MdFree>;

// OpenSSL 3 serves MD4 only from its "legacy" provider. It is loaded once,
// with the default provider beside it (loading one provider explicitly would
// otherwise hide the default one), and unloaded at exit.
class LegacyProvider {
 public:
  LegacyProvider()
      : legacy_(OSSL_PROVIDER_load(nullptr, "legacy")),
        default_(OSSL_PROVIDER_load(nullptr, "default")) {}
  ~LegacyProvider() {
    if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
    if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
  }
  LegacyProvider(const LegacyProvider&) = delete;
  LegacyProvider& operator=(const LegacyProvider&) = delete;

 private:
  OSSL_PROVIDER* legacy_;
  OSSL_PROVIDER* default_;
};

void LoadLegacyProvider() { static const LegacyProvider provider; }

MessageDigest FetchDigest(int kind) {
  const char* name = nullptr;
  switch (kind) {
    case static_cast<int>(DigestKind::kMd4):
      LoadLegacyProvider();
      name = "MD4";
      break;
    case static_cast<int>(DigestKind::kMd5):
      name = "MD5";
      break;
    case static_cast<int>(DigestKind::kSha1):
      name = "SHA1";
      break;
    case static_cast<int>(DigestKind::kSha256):
      name = "SHA256";
      break;
    default:
      return nullptr;
  }
  return MessageDigest(EVP_MD_fetch(nullptr, name, nullptr));
}

class Hasher {
 public:
  explicit Hasher(int kind) : md_(FetchDigest(kind)), ctx_(EVP_MD_CTX_new()) {
    ok_ = md_ && ctx_ && EVP_DigestInit_ex(ctx_.get(), md_.get(), nullptr) == 1;
  }
  bool Update(const void* data, std::size_t size) {
    ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, size) == 1;
    return ok_;
  }
  std::string FinishHex() {
    if (!ok_) return {};
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> out{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), out.data(), &size) != 1) return {};
    return HexEncode(std::span(out.data(), size));
  }

 private:
  MessageDigest md_;
  MdContext ctx_;
  bool ok_ = false;
};

}  // namespace

std::string DigestHex(int kind, std::span<const std::uint8_t> bytes) {
  Hasher hasher(kind);
  hasher.Update(bytes.data(), bytes.size());
  return hasher.FinishHex();
}

std::string DigestHex(int kind, std::string_view bytes) {
  Hasher hasher(kind);
  hasher.Update(bytes.data(), bytes.size());
  return hasher.FinishHex();
}

std::string DigestFileHex(int kind, const std::filesystem::path& file) {
  Hasher hasher(kind);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::array<char, std::size_t{64} * 1024> buffer{};
  while (in) {
    in.read(buffer.data(), buffer.size());
    const auto got = in.gcount();
    if (got > 0 && !hasher.Update(buffer.data(), static_cast<std::size_t>(got))) return {};
  }
  if (in.bad()) return {};
  return hasher.FinishHex();
}

}  // namespace Zerapet
