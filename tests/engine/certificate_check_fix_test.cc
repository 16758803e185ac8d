// The CFCA certificate check and fix and the certificate operations, over
// the user's stores of a fresh environment root and certificates made by
// OpenSSL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/utf.h"
#include "engine/certificate_operations.h"
#include "engine/check_fix.h"
#include "platform/certificate_store.h"
#include "platform/message_presenter.h"
#include "platform/x509_certificate.h"
#include "tests/engine/check_fix_test_support.h"
#include "tools/certificate_maker/certificate_maker.h"

namespace Zerapet::Assistant {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Testing::Entry;

constexpr int kYes = 6;
constexpr int kNo = 7;

// Answers every question with one button and counts them.
class AnsweringPresenter final : public Platform::IMessagePresenter {
 public:
  explicit AnsweringPresenter(int answer) : answer_(answer) {}
  int Show(const Platform::TaskDialogRequest& /*request*/) override {
    std::lock_guard lock(mutex_);
    ++questions_;
    return answer_;
  }
  int questions() {
    std::lock_guard lock(mutex_);
    return questions_;
  }

 private:
  std::mutex mutex_;
  int answer_;
  int questions_ = 0;
};

Bytes MakeCertificate(CertificateMaker::Name subject) {
  const auto made =
      CertificateMaker::Make({std::move(subject), "20200101000000Z", "20400101000000Z", true});
  EXPECT_TRUE(made.has_value());
  return made ? made->der : Bytes{};
}

class CertificateCheckFixTest : public Testing::CheckFixFixture {
 protected:
  void TearDown() override {
    Platform::SetMessagePresenter(nullptr);
    Testing::CheckFixFixture::TearDown();
  }
  std::shared_ptr<AnsweringPresenter> Answer(int button) {
    auto presenter = std::make_shared<AnsweringPresenter>(button);
    Platform::SetMessagePresenter(presenter);
    return presenter;
  }
  std::vector<std::string> Organizations(std::u16string_view store) {
    std::vector<Platform::CertificateBytes> certificates;
    EXPECT_EQ(Platform::ReadUserCertificateStore(registry(), store, certificates),
              Win32Error::kSuccess);
    std::vector<std::string> names;
    names.reserve(certificates.size());
    for (const auto& certificate : certificates) {
      const auto summary = Platform::DescribeCertificate(certificate);
      names.push_back(summary ? summary->organization : "(damaged)");
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void Add(std::u16string_view store, const Bytes& der) {
    ASSERT_EQ(Platform::AddToUserCertificateStore(registry(), store, der), Win32Error::kSuccess);
  }
  // Store entries whose blob is not a serialized certificate, or whose
  // certificate element does not decode.
  void AddDamaged(std::u16string_view store) {
    const std::u16string certificates =
        u"Software\\Microsoft\\SystemCertificates\\" + std::u16string(store) + u"\\Certificates\\";
    const Bytes blobs[] = {{0x20, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x30},
                           {0x20, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0x30, 0x01, 0x00}};
    for (std::size_t index = 0; index < std::size(blobs); ++index) {
      Platform::RegistryKey key = CreateKey(Platform::RegistryRoot::kCurrentUser,
                                            certificates + (index == 0 ? u"00" : u"01"));
      ASSERT_EQ(key.SetValue(u"Blob", Platform::RegType::kBinary, blobs[index]),
                Win32Error::kSuccess);
    }
  }

  CheckList cfca_{"cfca", {}};
};

TEST_F(CertificateCheckFixTest, CarriedCertificatesAreTheTablesCertificates) {
  const struct {
    const char* resource;
    const char* subject;
    const char* issuer;
    const char* not_before;
    const char* not_after;
  } table[] = {
      {"CFCA_ROOT_CA", "C=CN, O=CFCA Root CA", "C=CN, O=CFCA Root CA", "2000-06-12 04:07:06",
       "2020-06-12 04:37:06"},
      {"CFCA_POLICY_CA", "C=CN, O=CFCA Policy CA", "C=CN, O=CFCA Root CA", "2000-06-12 06:36:55",
       "2020-06-12 04:37:06"},
      {"CFCA_OPERATION_CA", "C=CN, O=CFCA Operation CA", "C=CN, O=CFCA Policy CA",
       "2000-06-12 07:49:52", "2020-06-12 04:37:06"},
      {"CFCA_OPERATION_CA1", "C=CN, O=CFCA Operation CA1", "C=CN, O=CFCA Root CA",
       "2003-08-28 09:42:46", "2020-06-12 04:37:06"},
      {"CFCA_OPERATION_CA2", "C=CN, O=CFCA Operation CA2", "C=CN, O=CFCA Root CA",
       "2004-12-06 06:29:37", "2019-11-20 16:00:00"},
      {"cfca_gt_ca", "C=CN, O=China Financial Certification Authority, CN=CFCA GT CA",
       "C=CN, O=China Financial Certification Authority, CN=CFCA GT CA", "2012-08-21 07:28:33",
       "2042-08-21 07:28:33"},
  };
  for (const auto& row : table) {
    const auto bytes = CertificateResource(row.resource);
    ASSERT_TRUE(bytes.has_value()) << row.resource;
    const auto summary = Platform::DescribeCertificate(*bytes);
    ASSERT_TRUE(summary.has_value()) << row.resource;
    EXPECT_EQ(summary->subject, row.subject);
    EXPECT_EQ(summary->issuer, row.issuer);
    EXPECT_EQ(summary->not_before, row.not_before);
    EXPECT_EQ(summary->not_after, row.not_after);
  }
  EXPECT_EQ(CertificateResource("CFCA_GT_CA")->size(), 909u);
  EXPECT_EQ(Platform::DescribeCertificate(*CertificateResource("CFCA_GT_CA"))->thumbprint,
            "A8F2DFE36AE0CC2DB9DD38347D30AED9551DD25A");
  EXPECT_FALSE(CertificateResource("CFCA_NONE").has_value());
  EXPECT_EQ(ImportResourceCertificate("CFCA_NONE", u"CA"), hresult::kFail);
}

TEST_F(CertificateCheckFixTest, FixImportsAllFiveIntoTheirStores) {
  EXPECT_EQ(RunListCheck(cfca_, false), check_result::Failed);
  const auto presenter = Answer(kYes);
  EXPECT_EQ(RunListFix(cfca_), check_result::Passed);
  EXPECT_EQ(presenter->questions(), 1);
  EXPECT_EQ(Organizations(u"ROOT"), std::vector<std::string>{"CFCA Root CA"});
  EXPECT_EQ(Organizations(u"CA"),
            (std::vector<std::string>{"CFCA Operation CA", "CFCA Operation CA1",
                                      "CFCA Operation CA2", "CFCA Policy CA"}));
  EXPECT_EQ(RunListCheck(cfca_, false), check_result::Passed);
  // Nothing missing: nothing imported, nobody asked.
  EXPECT_EQ(RunListFix(cfca_), check_result::Passed);
  EXPECT_EQ(presenter->questions(), 1);
}

TEST_F(CertificateCheckFixTest, OnlyTheMissingOneIsImported) {
  Answer(kYes);
  ASSERT_EQ(RunListFix(cfca_), check_result::Passed);
  const auto operation2 = CertificateResource("CFCA_OPERATION_CA2");
  ASSERT_EQ(
      Platform::DeleteFromUserCertificateStore(
          registry(), u"CA", Utf8ToUtf16(Platform::DescribeCertificate(*operation2)->thumbprint)),
      Win32Error::kSuccess);
  AddDamaged(u"CA");
  EXPECT_EQ(RunListCheck(cfca_, false), check_result::Failed);

  // The root is there: the fix asks nothing and imports only the one.
  const auto presenter = Answer(kNo);
  EXPECT_EQ(RunListFix(cfca_), check_result::Passed);
  EXPECT_EQ(presenter->questions(), 0);
  EXPECT_EQ(Organizations(u"CA"),
            (std::vector<std::string>{"(damaged)", "CFCA Operation CA", "CFCA Operation CA1",
                                      "CFCA Operation CA2", "CFCA Policy CA"}));
  EXPECT_EQ(RunListCheck(cfca_, false), check_result::Passed);
}

TEST_F(CertificateCheckFixTest, DeclinedRootImportsNothingElse) {
  const auto presenter = Answer(kNo);
  EXPECT_EQ(RunListFix(cfca_), check_result::Cancelled);
  EXPECT_EQ(presenter->questions(), 1);
  EXPECT_TRUE(Organizations(u"ROOT").empty());
  EXPECT_TRUE(Organizations(u"CA").empty());
}

TEST_F(CertificateCheckFixTest, AListWithAnEntryIsNotPossible) {
  Answer(kYes);
  ASSERT_EQ(RunListFix(cfca_), check_result::Passed);
  cfca_.entries.push_back(Entry("anything"));
  EXPECT_EQ(RunListCheck(cfca_, false), check_result::NotPossible);
  EXPECT_EQ(RunListFix(cfca_), check_result::NotPossible);
}

TEST_F(CertificateCheckFixTest, FindMatchesTheFieldExactly) {
  Add(u"CA", MakeCertificate({{"C", "CN"}, {"O", "CFCA Root CA"}}));
  Add(u"CA", MakeCertificate({{"O", "Velmora"}, {"O", "Second Org"}, {"CN", "Velmora GT CA"}}));
  Add(u"CA", MakeCertificate({{"CN", "中国金融认证中心"}}));
  AddDamaged(u"CA");
  const struct {
    std::u16string name;
    HResult by_organization;
    HResult by_common_name;
  } cases[] = {
      {u"CFCA Root CA", hresult::kOk, hresult::kFail},
      {u"cfca root ca", hresult::kFail, hresult::kFail},  // the field is compared exactly
      {u"CFCA Root", hresult::kFail, hresult::kFail},
      {u"Velmora", hresult::kOk, hresult::kFail},
      {u"Second Org", hresult::kFail, hresult::kFail},  // only the first organization counts
      {u"Velmora GT CA", hresult::kFail, hresult::kOk},
      {u"中国金融认证中心", hresult::kFail, hresult::kOk},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindCertificateByOrganization(c.name, u"CA"), c.by_organization)
        << Utf16ToUtf8(c.name);
    EXPECT_EQ(FindCertificateByCommonName(c.name, u"CA"), c.by_common_name) << Utf16ToUtf8(c.name);
    EXPECT_EQ(FindCertificateByOrganization(c.name, u"ROOT"), hresult::kFail);
  }
}

TEST_F(CertificateCheckFixTest, ImportAnswersAsTheStoreDoes) {
  const Bytes der = MakeCertificate({{"CN", "Imported"}});
  Answer(kNo);
  EXPECT_EQ(ImportCertificate(der, u"ROOT"), hresult::kAbort);
  EXPECT_EQ(ImportCertificate(Bytes{0x30, 0}, u"CA"), hresult::kFail);
  EXPECT_EQ(ImportCertificate(der, u"CA"), hresult::kOk);
  EXPECT_EQ(ImportCertificate(der, u"CA"), hresult::kOk);  // an equal one is replaced
  EXPECT_EQ(FindCertificateByCommonName(u"Imported", u"CA"), hresult::kOk);
  Answer(kYes);
  EXPECT_EQ(ImportResourceCertificate("cfca_gt_ca", u"ROOT"), hresult::kOk);
  EXPECT_EQ(FindCertificateByCommonName(u"CFCA GT CA", u"ROOT"), hresult::kOk);
}

}  // namespace
}  // namespace Zerapet::Assistant
