#include "engine/check_fix_cfca.h"

#include <string_view>

#include "engine/certificate_operations.h"

namespace Zerapet::Assistant {
namespace {

struct CarriedCertificate {
  std::u16string_view organization;
  std::string_view resource;  // the carried copy
  std::u16string_view store;
};

// In the order they are looked at; the root first.
constexpr CarriedCertificate kCarried[] = {
    {u"CFCA Root CA", "CFCA_ROOT_CA", u"ROOT"},
    {u"CFCA Policy CA", "CFCA_POLICY_CA", u"CA"},
    {u"CFCA Operation CA", "CFCA_OPERATION_CA", u"CA"},
    {u"CFCA Operation CA1", "CFCA_OPERATION_CA1", u"CA"},
    {u"CFCA Operation CA2", "CFCA_OPERATION_CA2", u"CA"},
};

bool Present(const CarriedCertificate& certificate) {
  return FindCertificateByOrganization(certificate.organization, certificate.store) == hresult::kOk;
}

}  // namespace

CheckResult CheckFixCFCA::BeginCheck() {
  for (const CarriedCertificate& certificate : kCarried) {
    if (!Present(certificate)) return check_result::Failed;
  }
  return check_result::Passed;
}

CheckResult CheckFixCFCA::BeginFix() {
  for (const CarriedCertificate& certificate : kCarried) {
    if (Present(certificate)) continue;
    const HResult imported = ImportResourceCertificate(certificate.resource, certificate.store);
    if (imported == hresult::kOk) continue;
    const bool root = &certificate == &kCarried[0];
    return root && imported == hresult::kAbort ? check_result::Cancelled : check_result::Failed;
  }
  return check_result::Passed;
}

CheckResult CheckFixCFCA::Check(ConfigEntry& /*entry*/) { return check_result::NotPossible; }
CheckResult CheckFixCFCA::Fix(ConfigEntry& /*entry*/) { return check_result::NotPossible; }

}  // namespace Zerapet::Assistant
