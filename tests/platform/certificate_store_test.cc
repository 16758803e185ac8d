// The user's certificate stores in the emulated registry.
#include "platform/certificate_store.h"

#include <gtest/gtest.h>

#include "common/digest.h"
#include "platform/environment_root.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Element(std::uint32_t id, std::uint32_t length, const Bytes& content) {
  Bytes out;
  for (std::uint32_t value : {id, 1u, length}) {
    for (int shift = 0; shift < 32; shift += 8)
      out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(SerializedCertificate, FindsTheCertificateElement) {
  const Bytes der = {0x30, 0x03, 1, 2, 3};
  const struct {
    const char* name;
    Bytes blob;
    std::optional<Bytes> certificate;
  } cases[] = {
      {"written", SerializeCertificate(der), der},
      {"after_other_properties",
       Join({Element(3, 2, {9, 9}), Element(20, 0, {}), Element(32, 5, der)}), der},
      {"no_certificate", Element(3, 2, {9, 9}), std::nullopt},
      {"length_beyond_the_blob", Element(32, 6, der), std::nullopt},
      {"property_length_beyond_the_blob", Join({Element(3, 0xFFFFFFF0u, {}), Element(32, 5, der)}),
       std::nullopt},
      {"empty_certificate", Element(32, 0, {}), std::nullopt},
      {"cut_header", Bytes{32, 0, 0, 0, 1, 0}, std::nullopt},
      {"empty", Bytes{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CertificateFromSerialized(c.blob), c.certificate) << c.name;
  }
}

TEST(UserCertificateStore, KeptWhereWindowsKeepsIt) {
  Testing::TempDir temp;
  std::string error;
  auto root = EnvironmentRoot::Create(temp / "root", {}, &error);
  ASSERT_NE(root, nullptr) << error;
  std::vector<CertificateBytes> certificates;
  ASSERT_EQ(ReadUserCertificateStore(root->registry(), u"MY", certificates), Win32Error::kSuccess);
  EXPECT_TRUE(certificates.empty());

  const Bytes der = {0x30, 0x03, 1, 2, 3};
  ASSERT_EQ(AddToUserCertificateStore(root->registry(), u"MY", der), Win32Error::kSuccess);
  std::string thumbprint = DigestHex(2, der);
  for (char& c : thumbprint) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  RegistryKey key;
  ASSERT_EQ(
      root->registry().OpenKey(RegistryRoot::kCurrentUser,
                               u"Software\\Microsoft\\SystemCertificates\\MY\\Certificates\\" +
                                   std::u16string(thumbprint.begin(), thumbprint.end()),
                               reg_access::kRead, key),
      Win32Error::kSuccess);
  RegistryValue blob;
  ASSERT_EQ(key.GetValue(u"Blob", blob), Win32Error::kSuccess);
  EXPECT_EQ(blob.type, RegType::kBinary);
  EXPECT_EQ(CertificateFromSerialized(blob.data), der);

  // A damaged entry is passed over; the store's name is matched without case.
  RegistryKey damaged;
  ASSERT_EQ(
      root->registry().CreateKey(RegistryRoot::kCurrentUser,
                                 u"Software\\Microsoft\\SystemCertificates\\MY\\Certificates\\00",
                                 reg_access::kAllAccess, damaged),
      Win32Error::kSuccess);
  ASSERT_EQ(damaged.SetValue(u"Blob", RegType::kBinary, Bytes{1, 2, 3}), Win32Error::kSuccess);
  ASSERT_EQ(ReadUserCertificateStore(root->registry(), u"my", certificates), Win32Error::kSuccess);
  EXPECT_EQ(certificates, std::vector<CertificateBytes>{der});
}

}  // namespace
}  // namespace Zerapet::Platform
