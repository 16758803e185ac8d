/*
 * Makes the tokens and certificates that the tests run against. A SoftHsmTokens object writes a
 * SoftHSM configuration into its temporary folder and points the process environment at it;
 * AddToken and AddCertificate then start command line tools that inherit the setting and so work
 * on the same token folder. Those two return false on failure and keep the tool's output, while
 * MakeCertificate, which uses OpenSSL in this process, throws. The environment belongs to the
 * whole process, so objects alive together must be destroyed in reverse order.
 */
#include "tests/qzforvlmrbk/softhsm_tokens.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "tests/support/run_process.h"

namespace Zerapet::Testing {
namespace {

constexpr char kUserPin[] = "1234";
constexpr char kSecurityOfficerPin[] = "5678";

struct OpenSslFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// `error` is written only on failure, so the text of an earlier failure survives a later success.
bool Run(const std::string& program, const std::vector<std::string>& args, std::string& error) {
  const ProcessResult result = RunProcess(program, args);
  if (result.exit_code == 0) return true;
  error =
      program + " failed (" + std::to_string(result.exit_code) + "): " + result.out + result.err;
  return false;
}

}  // namespace

std::string MakeCertificate(std::string_view not_after) {
  std::unique_ptr<EVP_PKEY, OpenSslFree> key(EVP_EC_gen("P-256"));
  std::unique_ptr<X509, OpenSslFree> certificate(X509_new());
  if (!key || !certificate) throw std::runtime_error("OpenSSL could not make a key");
  X509_set_version(certificate.get(), X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("token state test"), -1, -1, 0);
  X509_set_issuer_name(certificate.get(), name);
  const std::string end(not_after);
  // Signing comes last because the signature covers the dates and the key.
  // ASN1_TIME_set_string_X509 stores years up to 2049 as UTCTime and later ones as
  // GeneralizedTime, the forms that certificates require.
  if (ASN1_TIME_set_string_X509(X509_getm_notBefore(certificate.get()), "20200101000000Z") != 1 ||
      ASN1_TIME_set_string_X509(X509_getm_notAfter(certificate.get()), end.c_str()) != 1 ||
      X509_set_pubkey(certificate.get(), key.get()) != 1 ||
      X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
    throw std::runtime_error("OpenSSL could not make a certificate ending " + end);
  }
  // A null pointer makes i2d_X509 allocate the buffer, which has to go back through OPENSSL_free
  // once it is copied.
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate.get(), &der);
  if (length <= 0) throw std::runtime_error("OpenSSL could not encode a certificate");
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

std::string SoftHsmModulePath() {
  const char* path = std::getenv("VLM_TEST_SOFTHSM_MODULE");
  return path != nullptr ? path : "/usr/lib/softhsm/libsofthsm2.so";
}

SoftHsmTokens::SoftHsmTokens() {
  // The value is copied because the setenv below may invalidate getenv's pointer. `had_conf_`
  // tells an empty value from an unset one, so the destructor can restore either.
  if (const char* previous = std::getenv("SOFTHSM2_CONF")) {
    previous_conf_ = previous;
    had_conf_ = true;
  }
  const auto tokens = folder_ / "tokens";
  std::filesystem::create_directories(tokens);
  const auto conf = folder_ / "softhsm2.conf";
  WriteFile(conf, "directories.tokendir = " + tokens.string() +
                      "\n"
                      "objectstore.backend = file\n"
                      "log.level = ERROR\n"
                      "slots.removable = false\n");
  setenv("SOFTHSM2_CONF", conf.c_str(), 1);
}

SoftHsmTokens::~SoftHsmTokens() {
  if (had_conf_) {
    setenv("SOFTHSM2_CONF", previous_conf_.c_str(), 1);
  } else {
    unsetenv("SOFTHSM2_CONF");
  }
}

bool SoftHsmTokens::AddToken(const std::string& label) {
  // --free takes a slot that has no token yet, so a second call adds a token and does not
  // overwrite the first.
  return Run("/usr/bin/softhsm2-util",
             {"--init-token", "--free", "--label", label, "--pin", kUserPin, "--so-pin",
              kSecurityOfficerPin},
             error_);
}

bool SoftHsmTokens::AddCertificate(const std::string& token_label, std::string_view der) {
  char id[8];
  // The number runs across all tokens of this object and keeps two hex digits: the first
  // certificate gets 01, the 256th 00, and the 257th 01 again.
  std::snprintf(id, sizeof id, "%02x", ++objects_ & 0xff);
  const auto file = folder_ / ("certificate" + std::string(id) + ".der");
  WriteFile(file, der);
  return Run("/usr/bin/pkcs11-tool",
             {"--module", SoftHsmModulePath(), "--token-label", token_label, "--login", "--pin",
              kUserPin, "--write-object", file.string(), "--type", "cert", "--id", id, "--label",
              "certificate " + std::string(id)},
             error_);
}

}  // namespace Zerapet::Testing
