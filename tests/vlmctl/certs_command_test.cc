// vlmctl certs, run as a real process on a fresh root, with certificates
// made by OpenSSL for the test.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/x509_certificate.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tools/certificate_maker/certificate_maker.h"

namespace Zerapet::Testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Drives the certificate stores through separate vlmctl processes that share one root folder, so
// what one call imports or deletes is seen by the next. The fixture first makes a self-signed
// authority and a leaf signed by it; the tests write these to files, import them and compare the
// listing with thumbprints computed in the test. A new fixture, and so a new folder, serves each
// test, which therefore starts with empty stores.
class VlmctlCertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    authority_ =
        CertificateMaker::Make({{{"C", "CN"}, {"O", "Velmora Test"}, {"CN", "Velmora Test Root"}},
                                "20000612040706Z",
                                "20400101000000Z",
                                true});
    // Must come before the leaf is made, which dereferences the authority to sign with it. A fatal
    // failure in SetUp also skips the test body.
    ASSERT_TRUE(authority_.has_value());
    const auto leaf = CertificateMaker::Make(
        {{{"CN", "leaf.velmorabank.com.cn"}}, "20200101000000Z", "20300101000000Z", false},
        &*authority_);
    ASSERT_TRUE(leaf.has_value());
    leaf_ = leaf->der;
  }
  ProcessResult Certs(std::vector<std::string> args) {
    // The root and the command go in front: {"list", "CA"} runs as --root <dir>/root certs list
    // CA.
    args.insert(args.begin(), {"--root", (dir_ / "root").string(), "certs"});
    return RunVlmctl(args);
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const auto path = dir_ / name;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // another process opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  static std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
  // The expected value comes from the platform's own reader: the tests check that the command
  // prints the same thumbprint, not that the hash itself is right.
  static std::string Thumbprint(const Bytes& der) {
    return Platform::DescribeCertificate(der)->thumbprint;
  }

  TempDir dir_;
  std::optional<CertificateMaker::Made> authority_;
  Bytes leaf_;
};

TEST_F(VlmctlCertsTest, ImportListAndDelete) {
  const auto empty = Certs({"list", "CA"});
  ASSERT_EQ(empty.exit_code, 0) << empty.err;
  EXPECT_EQ(empty.out, "");

  const auto imported = Certs({"import", "CA", WriteFile("ca.der", Text(authority_->der))});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  EXPECT_EQ(imported.out, "Imported " + Thumbprint(authority_->der) + "\n");

  // Imported as "CA", listed as "ca": the case of a store's name does not matter.
  const auto listed = Certs({"list", "ca"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(listed.out, "Thumbprint: " + Thumbprint(authority_->der) +
                            "\n"
                            "Subject:    C=CN, O=Velmora Test, CN=Velmora Test Root\n"
                            "Issuer:     C=CN, O=Velmora Test, CN=Velmora Test Root\n"
                            "Valid:      2000-06-12 04:07:06 to 2040-01-01 00:00:00 UTC\n\n");

  const auto deleted = Certs({"delete", "CA", Thumbprint(authority_->der)});
  EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
  EXPECT_EQ(Certs({"list", "CA"}).out, "");
  // The arguments are well formed but the certificate is already gone, so the status is 1, not the
  // 2 of a usage error.
  const auto again = Certs({"delete", "CA", Thumbprint(authority_->der)});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_NE(again.err.find("holds no certificate"), std::string::npos) << again.err;
}

TEST_F(VlmctlCertsTest, PemFileWithSeveralCertificates) {
  // The plain text before the first PEM block has to be skipped, and both blocks imported from the
  // one file.
  const std::string pem = "issued for the test\n" + CertificateMaker::ToPem(authority_->der) +
                          CertificateMaker::ToPem(leaf_);
  const auto imported = Certs({"import", "MY", WriteFile("both.pem", pem)});
  ASSERT_EQ(imported.exit_code, 0) << imported.err;
  const auto listed = Certs({"list", "MY"});
  // Searching for parts leaves the order of the two entries open. The leaf's issuer is the
  // authority's subject.
  EXPECT_NE(listed.out.find("Subject:    CN=leaf.velmorabank.com.cn\n"
                            "Issuer:     C=CN, O=Velmora Test, CN=Velmora Test Root\n"),
            std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("Thumbprint: " + Thumbprint(authority_->der)), std::string::npos);
}

TEST_F(VlmctlCertsTest, ANewRootIsImportedOnlyWithYes) {
  const std::string file = WriteFile("root.der", Text(authority_->der));
  // Without --yes the import ends as declined, with the warning on standard error. The list that
  // follows proves that nothing was stored before the refusal.
  const auto declined = Certs({"import", "ROOT", file});
  EXPECT_EQ(declined.exit_code, 1);
  EXPECT_NE(declined.err.find("安全警告"), std::string::npos) << declined.err;
  EXPECT_NE(declined.err.find("declined"), std::string::npos) << declined.err;
  EXPECT_EQ(Certs({"list", "ROOT"}).out, "");

  const auto accepted = Certs({"import", "--yes", "ROOT", file});
  EXPECT_EQ(accepted.exit_code, 0) << accepted.err;
  EXPECT_NE(Certs({"list", "ROOT"}).out.find(Thumbprint(authority_->der)), std::string::npos);
}

TEST_F(VlmctlCertsTest, DamagedEntriesAreListedAsDamaged) {
  // Written straight into the registry because import refuses what is not a certificate. The last
  // part of the key's path, 00, is what the listing shows as the thumbprint.
  ASSERT_EQ(RunVlmctl({"--root", (dir_ / "root").string(), "reg", "add",
                       "HKCU\\Software\\Microsoft\\SystemCertificates\\CA\\Certificates\\00", "/v",
                       "Blob", "/t", "REG_BINARY", "/d", "2000000001000000ffff0000", "/f"})
                .exit_code,
            0);
  const auto listed = Certs({"list", "CA"});
  // A damaged entry is a row of the listing, not a failure of the command.
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(listed.out, "Thumbprint: 00\nDamaged:    no readable certificate\n\n");
}

TEST_F(VlmctlCertsTest, BadArguments) {
  // Status 2 means the command line itself is wrong, 1 that a well-formed command failed: import
  // without a file gives 2, with a file that does not exist 1. A store name with backslashes
  // counts as a wrong argument, so it cannot lead from CA to MY.
  const struct {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{}, 2},
      {{"list"}, 2},
      {{"show", "CA"}, 2},
      {{"list", "CA\\..\\MY"}, 2},
      {{"import", "CA"}, 2},
      {{"import", "CA", "/nonexistent/file.der"}, 1},
      {{"delete", "CA"}, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Certs(c.args).exit_code, c.exit_code) << ::testing::PrintToString(c.args);
  }
  // This file exists and can be read but holds no certificate, so the work fails, not the
  // arguments.
  EXPECT_EQ(Certs({"import", "CA", WriteFile("junk.der", "not a certificate")}).exit_code, 1);
}

}  // namespace
}  // namespace Zerapet::Testing
