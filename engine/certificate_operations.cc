#include "engine/certificate_operations.h"

#include <cctype>
#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/case_fold.h"
#include "platform/certificate_store.h"
#include "platform/current_environment.h"
#include "platform/x509_certificate.h"

namespace Zerapet::Assistant {

// The embedded certificate files, by upper-case resource name.
std::optional<std::string_view> EmbeddedCertificate(std::string_view key);

namespace {

enum class SubjectField { kOrganization, kCommonName };

HResult FindCertificate(std::u16string_view name, std::u16string_view store, SubjectField field) {
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return hresult::kFail;
  std::vector<Platform::CertificateBytes> certificates;
  if (Platform::ReadUserCertificateStore(root->registry(), store, certificates) !=
      Win32Error::kSuccess) {
    return hresult::kFail;
  }
  const std::u16string wanted = Platform::Upcase(name);
  const std::string exact = Utf16ToUtf8(name);
  for (const auto& certificate : certificates) {
    const auto summary = Platform::DescribeCertificate(certificate);
    if (!summary) continue;
    // The system's subject-text search, which ignores case.
    if (Platform::Upcase(Utf8ToUtf16(summary->subject_values)).find(wanted) ==
        std::u16string::npos) {
      continue;
    }
    const std::string& value =
        field == SubjectField::kOrganization ? summary->organization : summary->common_name;
    if (value == exact) return hresult::kOk;
  }
  return hresult::kFail;
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

HResult FindCertificateByOrganization(std::u16string_view name, std::u16string_view store) {
  return FindCertificate(name, store, SubjectField::kOrganization);
}

HResult FindCertificateByCommonName(std::u16string_view name, std::u16string_view store) {
  return FindCertificate(name, store, SubjectField::kCommonName);
}

HResult ImportCertificate(std::span<const std::uint8_t> der, std::u16string_view store) {
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return hresult::kFail;
  switch (Platform::AddToUserCertificateStore(root->registry(), store, der)) {
    case Win32Error::kSuccess:
      return hresult::kOk;
    case Win32Error::kCancelled:
      return hresult::kAbort;
    default:
      return hresult::kFail;
  }
}

std::optional<std::span<const std::uint8_t>> CertificateResource(std::string_view name) {
  const auto bytes = EmbeddedCertificate(UpperAscii(name));
  if (!bytes) return std::nullopt;
  return std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
}

HResult ImportResourceCertificate(std::string_view name, std::u16string_view store) {
  const auto certificate = CertificateResource(name);
  if (!certificate) return hresult::kFail;
  return ImportCertificate(*certificate, store);
}

}  // namespace Zerapet::Assistant
