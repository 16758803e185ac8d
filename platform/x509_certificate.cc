/*
 * Reads X.509 certificates with OpenSSL and renders their names, validity times and digest as
 * text. DecodeCertificateFile takes the bytes of a file, either one binary certificate or PEM
 * text, and gives a DER encoding for each certificate found; DescribeCertificate turns one such
 * encoding into a summary, from which CertificateDisplayName picks a title. Both decoders go
 * through or end in a clearing of OpenSSL's error queue when the input does not parse. Signatures,
 * chains and expiry are not checked.
 */
#include "platform/x509_certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>

#include "common/digest.h"

namespace Zerapet::Platform {
namespace {

// These deleters tie OpenSSL's objects to scope, so each early return below releases them.
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// One certificate taking every byte; nothing otherwise.
X509Ptr DecodeWhole(std::span<const std::uint8_t> bytes) {
  // d2i_X509 takes its length as a long, which is 32 bits wide on some platforms.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<long>::max())) {
    return nullptr;
  }
  const unsigned char* next = bytes.data();
  // d2i_X509 moves `next` past what it consumed. If it stops short of the end, extra bytes follow
  // the certificate and the input is refused, although the certificate itself was decoded.
  X509Ptr certificate(d2i_X509(nullptr, &next, static_cast<long>(bytes.size())));
  if (certificate == nullptr || next != bytes.data() + bytes.size()) {
    // Bytes that are not a certificate leave no error behind for the next
    // user of OpenSSL on this thread.
    ERR_clear_error();
    return nullptr;
  }
  return certificate;
}

// Converts whichever ASN.1 string type the entry uses to UTF-8. OpenSSL allocates the buffer,
// which is copied by length and then freed; a negative length means failure and yields an empty
// text.
std::string EntryValue(const X509_NAME_ENTRY* entry) {
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
  if (length < 0) return {};
  std::string value(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  return value;
}

// A type OpenSSL knows gives its short name, such as "CN". Any other gives its object identifier
// in dotted numbers, which the final 1 asks for, cut to 127 characters if longer.
std::string ShortName(const X509_NAME_ENTRY* entry) {
  const ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
  const int nid = OBJ_obj2nid(object);
  if (nid != NID_undef) {
    if (const char* name = OBJ_nid2sn(nid)) return name;
  }
  std::array<char, 128> dotted{};
  OBJ_obj2txt(dotted.data(), static_cast<int>(dotted.size()), object, 1);
  return dotted.data();
}

// "C=CN, O=..." in encoded order.
std::string NameText(const X509_NAME* name) {
  std::string text;
  for (int index = 0; index < X509_NAME_entry_count(name); ++index) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, index);
    if (!text.empty()) text += ", ";
    text += ShortName(entry) + "=" + EntryValue(entry);
  }
  return text;
}

// The values without their types: a name that NameText gives as "C=CN, O=Example" is "CN, Example"
// here.
std::string NameValues(const X509_NAME* name) {
  std::string text;
  for (int index = 0; index < X509_NAME_entry_count(name); ++index) {
    if (!text.empty()) text += ", ";
    text += EntryValue(X509_NAME_get_entry(name, index));
  }
  return text;
}

// The search starts after the index given, so -1 includes entry 0. When a type occurs more than
// once, the first in encoded order is used.
std::string FirstValue(const X509_NAME* name, int nid) {
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return {};
  return EntryValue(X509_NAME_get_entry(name, index));
}

std::string TimeText(const ASN1_TIME* time) {
  std::tm utc{};
  // The null test is needed because ASN1_TIME_to_tm reads a null time as the current time.
  if (time == nullptr || ASN1_TIME_to_tm(time, &utc) != 1) return {};
  std::array<char, 80> text{};  // room for any int the fields hold
  // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 prints as 2024-01. The
  // time is UTC.
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02d %02d:%02d:%02d", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text.data();
}

std::string UpperCase(std::string text) {
  // toupper is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Takes the binary encoding only; PEM text has to pass through DecodeCertificateFile first. The
// name pointers belong to `certificate` and are not freed here.
std::optional<CertificateSummary> DescribeCertificate(std::span<const std::uint8_t> encoded) {
  const X509Ptr certificate = DecodeWhole(encoded);
  if (certificate == nullptr) return std::nullopt;
  const X509_NAME* subject = X509_get_subject_name(certificate.get());
  const X509_NAME* issuer = X509_get_issuer_name(certificate.get());
  if (subject == nullptr || issuer == nullptr) return std::nullopt;
  CertificateSummary summary;
  summary.subject = NameText(subject);
  summary.issuer = NameText(issuer);
  summary.subject_values = NameValues(subject);
  summary.organization = FirstValue(subject, NID_organizationName);
  summary.common_name = FirstValue(subject, NID_commonName);
  summary.not_before = TimeText(X509_get0_notBefore(certificate.get()));
  summary.not_after = TimeText(X509_get0_notAfter(certificate.get()));
  // Computed over the caller's bytes, not a new encoding. DecodeWhole has made sure they hold the
  // certificate and nothing more, so no trailing byte can alter it.
  summary.thumbprint = UpperCase(DigestHex(2, encoded));
  return summary;
}

std::vector<std::vector<std::uint8_t>> DecodeCertificateFile(std::span<const std::uint8_t> text) {
  // Binary is tried first, and its bytes are returned unchanged. Only input that fails there is
  // read as PEM.
  if (DecodeWhole(text) != nullptr) return {std::vector<std::uint8_t>(text.begin(), text.end())};
  std::vector<std::vector<std::uint8_t>> certificates;
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return certificates;
  }
  // The BIO reads from `text` without copying it, so `text` must outlive it.
  const BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  if (bio == nullptr) return certificates;
  // Each pass frees the certificate of the pass before. Running out of input also ends the loop
  // and leaves an error in OpenSSL's queue, which is why it is cleared afterwards. Certificates
  // read up to then are kept, and none at all gives an empty list.
  while (X509Ptr certificate{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself, to be released with
    // OPENSSL_free.
    const int length = i2d_X509(certificate.get(), &der);
    if (length <= 0) break;
    certificates.emplace_back(der, der + length);
    OPENSSL_free(der);
  }
  // The reading ends at the first block that is not a certificate.
  ERR_clear_error();
  return certificates;
}

// Falls back from common name to organization to the whole subject, which is itself empty for a
// certificate whose subject has no entries.
std::string CertificateDisplayName(const CertificateSummary& summary) {
  if (!summary.common_name.empty()) return summary.common_name;
  if (!summary.organization.empty()) return summary.organization;
  return summary.subject;
}

}  // namespace Zerapet::Platform
