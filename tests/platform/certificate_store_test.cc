// The user's certificate stores in the emulated registry.
#include "platform/certificate_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>

#include "common/utf.h"
#include "platform/environment_root.h"
#include "platform/message_presenter.h"
#include "platform/x509_certificate.h"
#include "tests/support/temp_dir.h"
#include "tools/certificate_maker/certificate_maker.h"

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

Bytes MakeAuthority(const std::string& organization, const std::string& common_name = {}) {
  CertificateMaker::Request request{
      {{"C", "CN"}, {"O", organization}}, "20200101000000Z", "20400101000000Z", true};
  if (!common_name.empty()) request.subject.emplace_back("CN", common_name);
  auto made = CertificateMaker::Make(request);
  EXPECT_TRUE(made.has_value());
  return made ? made->der : Bytes{};
}

// Answers every question with one button and remembers the texts asked.
class AnsweringPresenter final : public IMessagePresenter {
 public:
  explicit AnsweringPresenter(int answer) : answer_(answer) {}
  int Show(const TaskDialogRequest& request) override {
    std::lock_guard lock(mutex_);
    asked.push_back(request);
    return answer_;
  }
  std::vector<TaskDialogRequest> asked;

 private:
  std::mutex mutex_;
  int answer_;
};

class UserCertificateStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    root_ = EnvironmentRoot::Create(temp_ / "root", {}, &error);
    ASSERT_NE(root_, nullptr) << error;
  }
  void TearDown() override { SetMessagePresenter(nullptr); }
  std::shared_ptr<AnsweringPresenter> Answer(int button) {
    auto presenter = std::make_shared<AnsweringPresenter>(button);
    SetMessagePresenter(presenter);
    return presenter;
  }
  Registry& registry() { return root_->registry(); }
  std::vector<CertificateBytes> Read(std::u16string_view store) {
    std::vector<CertificateBytes> certificates;
    EXPECT_EQ(ReadUserCertificateStore(registry(), store, certificates), Win32Error::kSuccess);
    return certificates;
  }

  Testing::TempDir temp_;
  std::unique_ptr<EnvironmentRoot> root_;
};

TEST_F(UserCertificateStoreTest, KeptWhereWindowsKeepsIt) {
  EXPECT_TRUE(Read(u"MY").empty());

  const Bytes der = MakeAuthority("Kept");
  ASSERT_EQ(AddToUserCertificateStore(registry(), u"MY", der), Win32Error::kSuccess);
  const std::string thumbprint = DescribeCertificate(der)->thumbprint;
  RegistryKey key;
  ASSERT_EQ(registry().OpenKey(RegistryRoot::kCurrentUser,
                               u"Software\\Microsoft\\SystemCertificates\\MY\\Certificates\\" +
                                   Utf8ToUtf16(thumbprint),
                               reg_access::kRead, key),
            Win32Error::kSuccess);
  RegistryValue blob;
  ASSERT_EQ(key.GetValue(u"Blob", blob), Win32Error::kSuccess);
  EXPECT_EQ(blob.type, RegType::kBinary);
  EXPECT_EQ(CertificateFromSerialized(blob.data), der);

  // A damaged entry is passed over by the reader and listed without its
  // certificate; the store's name is matched without case.
  RegistryKey damaged;
  ASSERT_EQ(registry().CreateKey(RegistryRoot::kCurrentUser,
                                 u"Software\\Microsoft\\SystemCertificates\\MY\\Certificates\\00",
                                 reg_access::kAllAccess, damaged),
            Win32Error::kSuccess);
  ASSERT_EQ(damaged.SetValue(u"Blob", RegType::kBinary, Bytes{1, 2, 3}), Win32Error::kSuccess);
  EXPECT_EQ(Read(u"my"), std::vector<CertificateBytes>{der});
  std::vector<StoredCertificate> entries;
  ASSERT_EQ(ListUserCertificateStore(registry(), u"MY", entries), Win32Error::kSuccess);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].thumbprint, u"00");
  EXPECT_FALSE(entries[0].encoded.has_value());
  EXPECT_EQ(entries[1].thumbprint, Utf8ToUtf16(thumbprint));
  EXPECT_EQ(entries[1].encoded, der);
}

TEST_F(UserCertificateStoreTest, OnlyCertificatesAreAdded) {
  for (const Bytes& bytes : {Bytes{}, Bytes{0x30, 0x03, 1, 2, 3}, MakeAuthority("Cut")}) {
    const Bytes cut(bytes.begin(), bytes.end() - (bytes.empty() ? 0 : 1));
    EXPECT_EQ(AddToUserCertificateStore(registry(), u"CA", cut), Win32Error::kInvalidData);
  }
  EXPECT_TRUE(Read(u"CA").empty());

  // A store's name is one key name.
  const Bytes good = MakeAuthority("Good");
  std::vector<StoredCertificate> entries;
  for (std::u16string_view store : {u"", u"CA\\Certificates", u"..\\ROOT"}) {
    EXPECT_EQ(AddToUserCertificateStore(registry(), store, good), Win32Error::kInvalidName);
    EXPECT_EQ(ListUserCertificateStore(registry(), store, entries), Win32Error::kInvalidName);
    EXPECT_EQ(DeleteFromUserCertificateStore(registry(), store, u"00"), Win32Error::kInvalidName);
  }
}

TEST_F(UserCertificateStoreTest, ANewRootIsAddedOnlyWhenTheUserAgrees) {
  const Bytes der = MakeAuthority("Velmora Test Root", "Velmora Test Root CA");
  const auto summary = DescribeCertificate(der);
  ASSERT_TRUE(summary.has_value());

  auto declining = Answer(7);
  EXPECT_EQ(AddToUserCertificateStore(registry(), u"root", der), Win32Error::kCancelled);
  EXPECT_TRUE(Read(u"ROOT").empty());
  ASSERT_EQ(declining->asked.size(), 1u);
  const TaskDialogRequest& question = declining->asked[0];
  EXPECT_EQ(question.title, u"安全警告");
  EXPECT_NE(question.text.find(u"Velmora Test Root CA"), std::u16string::npos);
  const std::u16string grouped =
      Utf8ToUtf16(summary->thumbprint.substr(0, 8) + " " + summary->thumbprint.substr(8, 8));
  EXPECT_NE(question.text.find(grouped), std::u16string::npos);
  ASSERT_EQ(question.command_buttons.size(), 2u);
  EXPECT_EQ(question.command_buttons[0].first, 6);

  auto agreeing = Answer(6);
  EXPECT_EQ(AddToUserCertificateStore(registry(), u"ROOT", der), Win32Error::kSuccess);
  EXPECT_EQ(Read(u"ROOT"), std::vector<CertificateBytes>{der});
  // A root already held is replaced without a question; other stores never ask.
  EXPECT_EQ(AddToUserCertificateStore(registry(), u"ROOT", der), Win32Error::kSuccess);
  EXPECT_EQ(AddToUserCertificateStore(registry(), u"CA", der), Win32Error::kSuccess);
  EXPECT_EQ(agreeing->asked.size(), 1u);
}

TEST_F(UserCertificateStoreTest, DeletedByThumbprintInEitherCase) {
  const Bytes first = MakeAuthority("First");
  const Bytes second = MakeAuthority("Second");
  ASSERT_EQ(AddToUserCertificateStore(registry(), u"CA", first), Win32Error::kSuccess);
  ASSERT_EQ(AddToUserCertificateStore(registry(), u"CA", second), Win32Error::kSuccess);
  std::string thumbprint = DescribeCertificate(first)->thumbprint;
  for (char& c : thumbprint) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(DeleteFromUserCertificateStore(registry(), u"CA", Utf8ToUtf16(thumbprint)),
            Win32Error::kSuccess);
  EXPECT_EQ(Read(u"CA"), std::vector<CertificateBytes>{second});
  EXPECT_EQ(DeleteFromUserCertificateStore(registry(), u"CA", Utf8ToUtf16(thumbprint)),
            Win32Error::kFileNotFound);
  EXPECT_EQ(DeleteFromUserCertificateStore(registry(), u"CA", u""), Win32Error::kFileNotFound);
  EXPECT_EQ(DeleteFromUserCertificateStore(registry(), u"CA", u"..\\"), Win32Error::kFileNotFound);
  EXPECT_EQ(Read(u"CA").size(), 1u);
}

// What Windows' current-user store of a name gathers: the user's own, the
// policy stores and the machine's; "MY" stays the user's alone.
TEST_F(UserCertificateStoreTest, ReadingSeesTheMachinesStoresAsProgramsDo) {
  const auto put = [&](RegistryRoot root, const std::u16string& store, const Bytes& der) {
    RegistryKey key;
    ASSERT_EQ(
        registry().CreateKey(
            root, store + u"\\Certificates\\" + Utf8ToUtf16(DescribeCertificate(der)->thumbprint),
            reg_access::kAllAccess | reg_access::kWow64_64Key, key),
        Win32Error::kSuccess);
    ASSERT_EQ(key.SetValue(u"Blob", RegType::kBinary, SerializeCertificate(der)),
              Win32Error::kSuccess);
  };
  const std::u16string machine = u"SOFTWARE\\Microsoft\\SystemCertificates\\";
  const std::u16string policies = u"SOFTWARE\\Policies\\Microsoft\\SystemCertificates\\";
  const Bytes users = MakeAuthority("User's own");
  const Bytes shared = MakeAuthority("In both");
  const Bytes auth_root = MakeAuthority("Auth root");
  const Bytes machine_policy = MakeAuthority("Machine policy");
  const Bytes user_policy = MakeAuthority("User policy");
  const Bytes enterprise = MakeAuthority("Enterprise");
  const Bytes machine_ca = MakeAuthority("Machine CA");
  const Bytes machine_my = MakeAuthority("Machine MY");
  put(RegistryRoot::kCurrentUser, u"Software\\Microsoft\\SystemCertificates\\Root", users);
  put(RegistryRoot::kCurrentUser, u"Software\\Microsoft\\SystemCertificates\\Root", shared);
  put(RegistryRoot::kLocalMachine, machine + u"ROOT", shared);
  put(RegistryRoot::kLocalMachine, machine + u"AuthRoot", auth_root);
  put(RegistryRoot::kLocalMachine, policies + u"Root", machine_policy);
  put(RegistryRoot::kCurrentUser, u"Software\\Policies\\Microsoft\\SystemCertificates\\Root",
      user_policy);
  put(RegistryRoot::kLocalMachine, u"SOFTWARE\\Microsoft\\EnterpriseCertificates\\Root",
      enterprise);
  put(RegistryRoot::kLocalMachine, machine + u"CA", machine_ca);
  put(RegistryRoot::kLocalMachine, machine + u"MY", machine_my);

  const auto sorted = [](std::vector<CertificateBytes> certificates) {
    std::sort(certificates.begin(), certificates.end());
    return certificates;
  };
  EXPECT_EQ(sorted(Read(u"ROOT")),
            sorted({users, shared, auth_root, machine_policy, user_policy, enterprise}));
  EXPECT_EQ(Read(u"CA"), std::vector<CertificateBytes>{machine_ca});
  EXPECT_TRUE(Read(u"my").empty());

  // Each certificate once, where it was found first; the user's own first.
  std::vector<StoredCertificate> entries;
  ASSERT_EQ(ListUserCertificateStore(registry(), u"root", entries), Win32Error::kSuccess);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_TRUE(entries[0].users_own);
  EXPECT_TRUE(entries[1].users_own);
  EXPECT_EQ(entries[0].location,
            u"HKEY_CURRENT_USER\\Software\\Microsoft\\SystemCertificates\\root");
  EXPECT_EQ(entries[2].encoded, user_policy);
  EXPECT_FALSE(entries[2].users_own);
  EXPECT_EQ(entries[3].encoded, auth_root);
  EXPECT_EQ(entries[3].location,
            u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\SystemCertificates\\AuthRoot");

  // Adding goes to the user's own store, even for a root the machine holds,
  // and deleting reaches only that store.
  Answer(6);
  ASSERT_EQ(AddToUserCertificateStore(registry(), u"ROOT", auth_root), Win32Error::kSuccess);
  RegistryKey added;
  EXPECT_EQ(registry().OpenKey(RegistryRoot::kCurrentUser,
                               u"Software\\Microsoft\\SystemCertificates\\ROOT\\Certificates\\" +
                                   Utf8ToUtf16(DescribeCertificate(auth_root)->thumbprint),
                               reg_access::kRead, added),
            Win32Error::kSuccess);
  EXPECT_EQ(DeleteFromUserCertificateStore(
                registry(), u"CA", Utf8ToUtf16(DescribeCertificate(machine_ca)->thumbprint)),
            Win32Error::kFileNotFound);
  EXPECT_EQ(Read(u"CA"), std::vector<CertificateBytes>{machine_ca});
}

TEST(X509Certificate, DescribedFromItsEncoding) {
  CertificateMaker::Request request{
      {{"C", "CN"}, {"O", "中国测试"}, {"O", "Second"}, {"CN", "Test CA"}},
      "20000612040706Z",
      "20200612043706Z",
      true};
  const auto root = CertificateMaker::Make(request);
  ASSERT_TRUE(root.has_value());
  const auto issued = CertificateMaker::Make(
      {{{"CN", "leaf"}}, "20100101000000Z", "20500101000000Z", false}, &*root);
  ASSERT_TRUE(issued.has_value());

  const auto summary = DescribeCertificate(root->der);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->subject, "C=CN, O=中国测试, O=Second, CN=Test CA");
  EXPECT_EQ(summary->issuer, summary->subject);
  EXPECT_EQ(summary->subject_values, "CN, 中国测试, Second, Test CA");
  EXPECT_EQ(summary->organization, "中国测试");
  EXPECT_EQ(summary->common_name, "Test CA");
  EXPECT_EQ(summary->not_before, "2000-06-12 04:07:06");
  EXPECT_EQ(summary->not_after, "2020-06-12 04:37:06");
  EXPECT_EQ(summary->thumbprint.size(), 40u);
  EXPECT_EQ(CertificateDisplayName(*summary), "Test CA");

  const auto leaf = DescribeCertificate(issued->der);
  ASSERT_TRUE(leaf.has_value());
  EXPECT_EQ(leaf->issuer, summary->subject);
  EXPECT_EQ(leaf->not_after, "2050-01-01 00:00:00");
  EXPECT_TRUE(leaf->organization.empty());

  Bytes trailing = root->der;
  trailing.push_back(0);
  EXPECT_FALSE(DescribeCertificate(trailing).has_value());
  EXPECT_FALSE(DescribeCertificate(Bytes(root->der.begin(), root->der.end() - 1)).has_value());
}

TEST(X509Certificate, FileOfDerOrPem) {
  const Bytes first = MakeAuthority("First");
  const Bytes second = MakeAuthority("Second");
  const auto pem = [](const Bytes& der) { return CertificateMaker::ToPem(der); };
  const std::string both = "comment\n" + pem(first) + pem(second);
  const auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
  EXPECT_EQ(DecodeCertificateFile(first), std::vector<Bytes>{first});
  EXPECT_EQ(DecodeCertificateFile(bytes(both)), (std::vector<Bytes>{first, second}));
  EXPECT_TRUE(DecodeCertificateFile(bytes("not a certificate")).empty());
  EXPECT_TRUE(DecodeCertificateFile(Bytes{}).empty());
}

}  // namespace
}  // namespace Zerapet::Platform
