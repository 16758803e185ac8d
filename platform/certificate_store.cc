#include "platform/certificate_store.h"

#include <cctype>
#include <string>

#include "common/digest.h"
#include "common/hex.h"
#include "common/utf.h"

namespace Zerapet::Platform {
namespace {

constexpr std::uint32_t kSha1HashPropertyId = 3;
constexpr std::uint32_t kCertificatePropertyId = 32;
constexpr std::uint32_t kX509Encoding = 1;
constexpr std::size_t kElementHeaderSize = 12;

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void AppendElement(std::vector<std::uint8_t>& out, std::uint32_t id,
                   std::span<const std::uint8_t> bytes) {
  AppendLe32(out, id);
  AppendLe32(out, kX509Encoding);
  AppendLe32(out, static_cast<std::uint32_t>(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::u16string CertificatesKey(std::u16string_view store) {
  return u"Software\\Microsoft\\SystemCertificates\\" + std::u16string(store) + u"\\Certificates";
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::optional<CertificateBytes> CertificateFromSerialized(std::span<const std::uint8_t> blob) {
  while (blob.size() >= kElementHeaderSize) {
    const std::uint32_t id = ReadLe32(blob.subspan(0, 4));
    const std::uint32_t length = ReadLe32(blob.subspan(8, 4));
    blob = blob.subspan(kElementHeaderSize);
    if (length > blob.size()) return std::nullopt;
    if (id == kCertificatePropertyId) {
      if (length == 0) return std::nullopt;
      return CertificateBytes(blob.begin(), blob.begin() + length);
    }
    blob = blob.subspan(length);
  }
  return std::nullopt;
}

std::vector<std::uint8_t> SerializeCertificate(std::span<const std::uint8_t> encoded) {
  const std::vector<std::uint8_t> sha1 = HexDecode(DigestHex(2, encoded));
  std::vector<std::uint8_t> blob;
  AppendElement(blob, kSha1HashPropertyId, sha1);
  AppendElement(blob, kCertificatePropertyId, encoded);
  return blob;
}

Win32Error ReadUserCertificateStore(Registry& registry, std::u16string_view store,
                                    std::vector<CertificateBytes>& certificates) {
  certificates.clear();
  RegistryKey key;
  Win32Error error =
      registry.OpenKey(RegistryRoot::kCurrentUser, CertificatesKey(store), reg_access::kRead, key);
  if (error == Win32Error::kFileNotFound) return Win32Error::kSuccess;
  if (error != Win32Error::kSuccess) return error;
  for (std::uint32_t index = 0;; ++index) {
    std::u16string name;
    error = key.EnumKey(index, name);
    if (error == Win32Error::kNoMoreItems) return Win32Error::kSuccess;
    if (error != Win32Error::kSuccess) return error;
    RegistryKey entry;
    if (registry.OpenKey(key, name, reg_access::kRead, entry) != Win32Error::kSuccess) continue;
    RegistryValue blob;
    if (entry.GetValue(u"Blob", blob) != Win32Error::kSuccess) continue;
    if (auto certificate = CertificateFromSerialized(blob.data)) {
      certificates.push_back(std::move(*certificate));
    }
  }
}

Win32Error AddToUserCertificateStore(Registry& registry, std::u16string_view store,
                                     std::span<const std::uint8_t> encoded) {
  const std::string thumbprint = UpperCase(DigestHex(2, encoded));
  RegistryKey key;
  const std::u16string path = CertificatesKey(store) + u"\\" + Utf8ToUtf16(thumbprint);
  const Win32Error error =
      registry.CreateKey(RegistryRoot::kCurrentUser, path, reg_access::kAllAccess, key);
  if (error != Win32Error::kSuccess) return error;
  return key.SetValue(u"Blob", RegType::kBinary, SerializeCertificate(encoded));
}

}  // namespace Zerapet::Platform
