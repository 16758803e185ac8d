#include "tools/certificate_maker/certificate_maker.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace Zerapet::CertificateMaker {
namespace {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct NameFree {
  void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};
struct TimeFree {
  void operator()(ASN1_TIME* time) const { ASN1_TIME_free(time); }
};
struct ExtensionFree {
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

std::unique_ptr<X509_NAME, NameFree> EncodeName(const Name& name) {
  std::unique_ptr<X509_NAME, NameFree> encoded(X509_NAME_new());
  if (encoded == nullptr) return nullptr;
  for (const auto& [field, value] : name) {
    if (X509_NAME_add_entry_by_txt(encoded.get(), field.c_str(), MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                   0) != 1) {
      return nullptr;
    }
  }
  return encoded;
}

bool SetTime(X509* certificate, const std::string& text, bool not_before) {
  std::unique_ptr<ASN1_TIME, TimeFree> time(ASN1_TIME_new());
  if (time == nullptr || ASN1_TIME_set_string_X509(time.get(), text.c_str()) != 1) return false;
  return (not_before ? X509_set1_notBefore(certificate, time.get())
                     : X509_set1_notAfter(certificate, time.get())) == 1;
}

bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, ExtensionFree> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  return extension != nullptr && X509_add_ext(certificate, extension.get(), -1) == 1;
}

bool SetRandomSerial(X509* certificate) {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof(bytes)) != 1) return false;
  bytes[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(bytes, sizeof(bytes), nullptr);
  if (number == nullptr) return false;
  const bool set = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
  BN_free(number);
  return set;
}

}  // namespace

void KeyFree::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

std::optional<Made> Make(const Request& request, const Made* issuer) {
  Made made;
  made.subject = request.subject;
  made.key.reset(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, X509Free> certificate(X509_new());
  const auto subject = EncodeName(request.subject);
  const auto issuer_name = EncodeName(issuer != nullptr ? issuer->subject : request.subject);
  if (made.key == nullptr || certificate == nullptr || subject == nullptr ||
      issuer_name == nullptr) {
    return std::nullopt;
  }
  X509* cert = certificate.get();
  if (X509_set_version(cert, 2) != 1 || !SetRandomSerial(cert) ||
      X509_set_subject_name(cert, subject.get()) != 1 ||
      X509_set_issuer_name(cert, issuer_name.get()) != 1 ||
      !SetTime(cert, request.not_before, true) || !SetTime(cert, request.not_after, false) ||
      X509_set_pubkey(cert, made.key.get()) != 1 ||
      !AddExtension(cert, cert, NID_basic_constraints,
                    request.certificate_authority ? "critical,CA:TRUE" : "CA:FALSE") ||
      !AddExtension(cert, cert, NID_subject_key_identifier, "hash")) {
    return std::nullopt;
  }
  EVP_PKEY* signing_key = issuer != nullptr ? issuer->key.get() : made.key.get();
  if (X509_sign(cert, signing_key, EVP_sha256()) <= 0) return std::nullopt;
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert, &der);
  if (length <= 0) return std::nullopt;
  made.der.assign(der, der + length);
  OPENSSL_free(der);
  return made;
}

std::string ToPem(const std::vector<std::uint8_t>& der) {
  std::string base64(4 * ((der.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), der.data(),
                                     static_cast<int>(der.size()));
  base64.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  std::string text = "-----BEGIN CERTIFICATE-----\n";
  for (std::size_t at = 0; at < base64.size(); at += 64) text += base64.substr(at, 64) + "\n";
  return text + "-----END CERTIFICATE-----\n";
}

}  // namespace Zerapet::CertificateMaker
