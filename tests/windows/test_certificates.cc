// MakeTestCertificate (tests/support/lg_key_simulator.h) for the Windows
// tests: a self-signed certificate made with CryptoAPI (a fresh RSA key in a
// throw-away context, signed with SHA-1/RSA), as the Linux tests make theirs
// with OpenSSL.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/lg_key_simulator.h"

namespace Zerapet::Testing {
namespace {

// The handles are plain integers, so unique_ptr owns a heap copy of each; the deleter gives up the
// handle first and then frees the copy.
struct ProviderRelease {
  void operator()(HCRYPTPROV* provider) const {
    CryptReleaseContext(*provider, 0);
    delete provider;
  }
};
struct KeyDestroy {
  void operator()(HCRYPTKEY* key) const {
    CryptDestroyKey(*key);
    delete key;
  }
};

// Throwing lets the owners and vectors of the caller clean up whatever was made before the failing
// step.
void Check(BOOL done, const char* what) {
  if (!done)
    throw std::runtime_error(std::string(what) + " failed: " + std::to_string(GetLastError()));
}

// "YYYYMMDDHHMMSSZ" as a FILETIME.
FILETIME TimeOf(const std::string& text) {
  // 14 digits and the 'Z'. In "20200101000000Z", number(4, 2) reads "01", month 1. A value out of
  // range, such as month 13, passes here but is refused by SystemTimeToFileTime.
  if (text.size() != 15 || text.back() != 'Z') throw std::invalid_argument(text);
  const auto number = [&text](std::size_t at, std::size_t length) {
    return static_cast<WORD>(std::stoi(text.substr(at, length)));
  };
  SYSTEMTIME time{};
  time.wYear = number(0, 4);
  time.wMonth = number(4, 2);
  time.wDay = number(6, 2);
  time.wHour = number(8, 2);
  time.wMinute = number(10, 2);
  time.wSecond = number(12, 2);
  FILETIME file_time{};
  Check(SystemTimeToFileTime(&time, &file_time), "SystemTimeToFileTime");
  return file_time;
}

}  // namespace

Bytes MakeTestCertificate(const std::string& common_name, long serial,
                          const std::string& not_after) {
  HCRYPTPROV provider = 0;
  // With CRYPT_VERIFYCONTEXT and no container name the key is never stored, so nothing is left
  // behind.
  Check(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT),
        "CryptAcquireContextW");
  const std::unique_ptr<HCRYPTPROV, ProviderRelease> provider_owner(new HCRYPTPROV(provider));
  HCRYPTKEY key = 0;
  // The upper 16 bits of the flags carry the key length in bits, here 1024.
  Check(CryptGenKey(provider, AT_SIGNATURE, 1024U << 16, &key), "CryptGenKey");
  // Declared after provider_owner and so destroyed before it: a key has to go before its context
  // is released.
  const std::unique_ptr<HCRYPTKEY, KeyDestroy> key_owner(new HCRYPTKEY(key));

  // The first call, without a buffer, only asks for the size; the name and the certificate below
  // are fetched in the same two steps.
  DWORD length = 0;
  Check(CryptExportPublicKeyInfo(provider, AT_SIGNATURE, X509_ASN_ENCODING, nullptr, &length),
        "CryptExportPublicKeyInfo");
  std::vector<BYTE> public_key(length);
  // The structure's pointers lead into this same buffer, so public_key must stay alive and
  // unresized until the certificate is encoded.
  auto* public_key_info = reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(public_key.data());
  Check(
      CryptExportPublicKeyInfo(provider, AT_SIGNATURE, X509_ASN_ENCODING, public_key_info, &length),
      "CryptExportPublicKeyInfo");

  // Each char is widened by itself, which suits ASCII names. The text is then parsed as an X.500
  // string, where a comma or plus sign would separate parts.
  const std::wstring subject = L"CN=" + std::wstring(common_name.begin(), common_name.end());
  DWORD name_length = 0;
  Check(CertStrToNameW(X509_ASN_ENCODING, subject.c_str(), CERT_X500_NAME_STR, nullptr, nullptr,
                       &name_length, nullptr),
        "CertStrToNameW");
  std::vector<BYTE> name(name_length);
  Check(CertStrToNameW(X509_ASN_ENCODING, subject.c_str(), CERT_X500_NAME_STR, nullptr, name.data(),
                       &name_length, nullptr),
        "CertStrToNameW");

  // The serial number least significant byte first, with a zero on top so
  // that it stays positive.
  std::vector<BYTE> serial_bytes;
  auto value = static_cast<unsigned long>(serial);
  // Runs at least once, so serial 0 still gives one byte. 0x1234 becomes 34 12; 128 becomes 80 and
  // then gets the extra 00, since a set top bit would mean a negative number.
  do {
    serial_bytes.push_back(static_cast<BYTE>(value & 0xFF));
    value >>= 8;
  } while (value != 0);
  if ((serial_bytes.back() & 0x80) != 0) serial_bytes.push_back(0);

  // A writable array, because the identifier's pszObjId is a pointer to non-const char.
  char signature_oid[] = szOID_RSA_SHA1RSA;
  CRYPT_ALGORITHM_IDENTIFIER algorithm{signature_oid, {0, nullptr}};
  CERT_INFO info{};
  info.dwVersion = CERT_V1;
  info.SerialNumber = {static_cast<DWORD>(serial_bytes.size()), serial_bytes.data()};
  info.SignatureAlgorithm = algorithm;
  // Issuer and subject share the same encoded name, as a self-signed certificate requires.
  info.Issuer = {name_length, name.data()};
  info.Subject = {name_length, name.data()};
  info.NotBefore = TimeOf("20200101000000Z");
  info.NotAfter = TimeOf(not_after);
  info.SubjectPublicKeyInfo = *public_key_info;

  DWORD encoded_length = 0;
  Check(CryptSignAndEncodeCertificate(provider, AT_SIGNATURE, X509_ASN_ENCODING,
                                      X509_CERT_TO_BE_SIGNED, &info, &algorithm, nullptr, nullptr,
                                      &encoded_length),
        "CryptSignAndEncodeCertificate");
  Bytes encoded(encoded_length);
  Check(CryptSignAndEncodeCertificate(provider, AT_SIGNATURE, X509_ASN_ENCODING,
                                      X509_CERT_TO_BE_SIGNED, &info, &algorithm, nullptr,
                                      encoded.data(), &encoded_length),
        "CryptSignAndEncodeCertificate");
  // The size asked for first may be an upper bound; the second call stores the true length, and
  // trailing bytes beyond it are cut off.
  encoded.resize(encoded_length);
  return encoded;
}

}  // namespace Zerapet::Testing
