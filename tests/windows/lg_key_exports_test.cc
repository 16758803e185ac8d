// The seven exports of LgVlmDetect on Windows against the simulated key of
// the Linux tests, behind the disk list and SCSI pass-through of platform/
// (lg_key_simulator_windows.cc): the same cases as on Linux, with the user's
// real "MY" store of the Wine prefix, BCrypt's digests, crypt32's
// certificates and the time zone of a machine at UTC+8.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "gtest/gtest.h"
#include "lgvlmdetect/key_certificates.h"
#include "lgvlmdetect/key_finder.h"
#include "lgvlmdetect/key_id.h"
#include "lgvlmdetect/key_result.h"
#include "lgvlmdetect/lgvlmdetect.h"
#include "platform/devices/usb_disks.h"
#include "platform/personal_certificates.h"
#include "tests/support/lg_key_fault_cases.h"
#include "tests/support/lg_key_simulator.h"
#include "tests/windows/simulated_disks.h"

namespace Zerapet::Testing {
namespace {

// A key whose application holds `containers`.
SimulatedKey MakeKey(std::uint8_t id_seed, const std::vector<SimulatedContainer>& containers,
                     std::uint32_t max_size = 4096) {
  // The ID is a run of consecutive bytes from id_seed: 0xBA gives BA, BB and so on up to C9. Tests
  // can therefore tell keys apart by the first byte alone.
  SimulatedKey key;
  for (std::size_t i = 0; i < key.card.key_id.size(); ++i) {
    key.card.key_id[i] = static_cast<std::uint8_t>(id_seed + i);
  }
  key.card.files = BuildCardFiles(containers, max_size);
  return key;
}

// The map is keyed by the certificate's position in the container and keeps positions in order,
// whatever order a test lists them in; gaps are allowed.
SimulatedContainer Container(std::string name, std::uint8_t kind, std::map<int, Bytes> certs) {
  return {std::move(name), kind, std::move(certs)};
}

// The tests run in parallel processes over one Wine prefix, and so one "MY"
// store, which also keeps what a test that failed half-way left there: the
// names of their certificates carry a tag of their own.
Bytes Certificate(const std::string& name, long serial,
                  const std::string& not_after = "20301231200000Z") {
  // Being static, the tag is drawn once per process. Two calls with the same name in one test thus
  // give the same issuer name, which the match by issuer and serial number relies on.
  static const std::string tag = std::to_string(std::random_device()());
  return MakeTestCertificate(name + "-" + tag, serial, not_after);
}

// GoogleTest builds a new fixture for each test, so each starts with a simulator without disks and
// an empty list of registrations. The parameterised fixtures below derive from it and share the
// same clean-up.
class LgKeyWindowsTest : public ::testing::Test {
 protected:
  // Removes what the test registered: the registry key the user's "MY"
  // store keeps each certificate under, named by its SHA-1 thumbprint (Wine's
  // store does not carry a deletion of a certificate it read from there
  // through to the registry).
  void TearDown() override {
    for (const Bytes& certificate : registered_) {
      BYTE hash[20];
      DWORD length = sizeof hash;
      // The length goes in as the buffer's size and comes back as the hash's. A failure here
      // leaves TearDown at once, so the certificates still in the list stay registered.
      ASSERT_TRUE(CryptHashCertificate(0, CALG_SHA1, 0, certificate.data(),
                                       static_cast<DWORD>(certificate.size()), hash, &length));
      std::wstring key = L"Software\\Microsoft\\SystemCertificates\\MY\\Certificates\\";
      // Each byte becomes two upper-case digits, high half first, so 0x0F is written "0F" and the
      // 20 bytes give a 40-character key name.
      for (DWORD i = 0; i < length; ++i) {
        static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
        key.push_back(kDigits[hash[i] >> 4]);
        key.push_back(kDigits[hash[i] & 0x0F]);
      }
      // A missing key is accepted: a certificate whose adding failed is in the list as well, and
      // one registered twice has only a single registry key to delete.
      const LSTATUS deleted = RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
      EXPECT_TRUE(deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND) << deleted;
    }
  }

  // The caller owns the returned handle and must close it; it is null when the store can't be
  // opened.
  static HCERTSTORE OpenPersonalStore() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"MY");
  }

  // Adds the certificate to the user's "MY" store (removed again at the end);
  // others see it once the store is closed.
  void Register(const Bytes& certificate) {
    HCERTSTORE store = OpenPersonalStore();
    // This ends Register only, not the test that called it, which runs on without the certificate.
    ASSERT_NE(store, nullptr);
    // Replacing an existing entry lets the same certificate be added again without an error.
    EXPECT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, certificate.data(),
                                                 static_cast<DWORD>(certificate.size()),
                                                 CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    CertCloseStore(store, 0);
    // Recorded even when adding failed, so that TearDown tries to remove it in any case.
    registered_.push_back(certificate);
  }

  static int CertDate(std::string& date) {
    char text[128];
    // The filler has no terminator, so a call that writes nothing yields 128 times 'x', while one
    // that writes an empty date yields "". This is also why the length is taken with strnlen,
    // bounded by the buffer.
    std::memset(text, 'x', sizeof(text));
    const int result = CheckKeyCertDate(text);
    date = std::string(text, strnlen(text, sizeof(text)));
    return result;
  }

  // Made together with the fixture, so the simulated bus is in place before the test body runs and
  // is still there during TearDown.
  std::unique_ptr<LgKeySimulator> simulator_ = std::make_unique<LgKeySimulator>();
  // The full encoded bytes are kept because TearDown computes the thumbprint from them.
  std::vector<Bytes> registered_;
};

// --- platform pieces ------------------------------------------------------

TEST(LgKeyWindowsDigests, MutexNameAndApplicationNameThroughBCrypt) {
  // SHA-1 of "/dev/sdb\0", as on Linux.
  EXPECT_EQ(LgVlmDetect::DeviceMutexName("/DEV/SDB"),
            "0F-7F-1A-2E-81-E2-C1-13-47-7A-4F-F2-0C-10-42-6B-8E-41-83-26");
  // The name's length doesn't depend on the path's: 20 hash bytes make 40 digits, and the 19
  // dashes between them bring it to 59.
  EXPECT_EQ(LgVlmDetect::DeviceMutexName(std::string(5000, 'a')).size(), 59u);
  EXPECT_EQ(LgVlmDetect::CertificateApplicationName(), CertificateApplicationDfName());
}

TEST_F(LgKeyWindowsTest, EveryDiskIsListedInOrderAndKeysAreFoundByIdWithoutRegardToCase) {
  simulator_->AddUsbDisk("sdaa");
  simulator_->AddInternalDisk("sda");
  simulator_->AddKey("sdz", MakeKey(0xAA, {}));
  simulator_->AddKey("sdb", MakeKey(0xBA, {}));
  // Shorter names come first, so "sdaa" follows "sdz", where plain alphabetical order would put it
  // right after "sda". The disks are attached in another order, so the listing can't just echo
  // that.
  EXPECT_EQ(Platform::ListUsbDisks(),
            (std::vector<std::string>{SimulatedDiskPath("sda"), SimulatedDiskPath("sdb"),
                                      SimulatedDiskPath("sdz"), SimulatedDiskPath("sdaa")}));
  std::vector<std::string> ids;
  ASSERT_EQ(LgVlmDetect::EnumerateKeyIds(ids), LgVlmDetect::kKeyOk);
  // Four disks but two IDs: those that are not keys are passed over without an error.
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], "BA-BB-BC-BD-BE-BF-C0-C1-C2-C3-C4-C5-C6-C7-C8-C9");
  std::string path;
  // IDs are reported in upper case but looked up here in lower case. The match is the second key
  // in disk order, so the search must go past the first.
  EXPECT_EQ(LgVlmDetect::FindKeyPath("aa-ab-ac-ad-ae-af-b0-b1-b2-b3-b4-b5-b6-b7-b8-b9", path),
            LgVlmDetect::kKeyOk);
  EXPECT_EQ(path, SimulatedDiskPath("sdz"));
}

TEST_F(LgKeyWindowsTest, PersonalStoreIsTheUsersRealMyStore) {
  const Bytes certificate = Certificate("stored", 5);
  std::vector<std::vector<std::uint8_t>> stored;
  ASSERT_TRUE(Platform::ReadPersonalCertificates(stored));
  // Checked before registering, so that the single match afterwards can only come from this test
  // and not from something left in the store.
  EXPECT_EQ(std::count(stored.begin(), stored.end(), certificate), 0);
  Register(certificate);
  ASSERT_TRUE(Platform::ReadPersonalCertificates(stored));
  EXPECT_EQ(std::count(stored.begin(), stored.end(), certificate), 1);
}

// --- no key -------------------------------------------------------------

TEST_F(LgKeyWindowsTest, WithoutAKeyEveryKeyExportSaysNoKey) {
  simulator_->AddInternalDisk("sda");
  simulator_->AddUsbDisk("sdb");
  std::array<char, 16> id{};
  std::string date;
  // The code for a missing key differs between exports: 1 from the connection and ID checks, 2
  // from the lock, registration and date checks.
  EXPECT_EQ(CheckKeyConnection(), 1);
  EXPECT_EQ(CheckKeyLockStatus(), 2);
  EXPECT_EQ(CheckKeyId(id.data()), 1);
  EXPECT_EQ(CheckKeyCertReg(), 2);
  EXPECT_EQ(CertDate(date), 2);
  // Windows lists every disk: both were asked who they are, once per call.
  EXPECT_EQ(simulator_->ScsiCommandCount(), 10u);
  // A disk whose identity doesn't match must get no card command at all.
  EXPECT_TRUE(simulator_->Exchanges().empty());
}

// Nothing about the disks may be remembered between calls: the answer follows the key being
// attached and then removed.
TEST_F(LgKeyWindowsTest, EachCallSeesTheKeysAttachedAtThatMoment) {
  EXPECT_EQ(CheckKeyConnection(), 1);
  simulator_->AddKey("sdc", MakeKey(1, {}));
  EXPECT_EQ(CheckKeyConnection(), 0);
  simulator_->RemoveDisk("sdc");
  EXPECT_EQ(CheckKeyConnection(), 1);
}

TEST_F(LgKeyWindowsTest, FactoryNeedsNoDeviceAndAcceptsNull) {
  std::array<char, 8> text{};
  text.fill('x');
  EXPECT_EQ(CheckKeyFactory(text.data()), 0);
  EXPECT_EQ(std::string(text.data()), "Linguo");
  // "Linguo" and its terminator fill seven bytes, so the eighth shows whether the export writes
  // further.
  EXPECT_EQ(text[7], 'x');
  EXPECT_EQ(CheckKeyFactory(nullptr), 0);
  EXPECT_EQ(simulator_->ScsiCommandCount(), 0u);
}

// --- identity -------------------------------------------------------------

struct IdentityCase {
  // The connection field holds the expected return value: 0 when the identity is taken for a key,
  // 1 when it is not.
  const char* vendor;
  const char* product;
  int connection;
};

class LgKeyWindowsIdentityTest : public LgKeyWindowsTest,
                                 public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(LgKeyWindowsIdentityTest, InquiryIdentityDecides) {
  SimulatedKey key = MakeKey(1, {});
  key.vendor = GetParam().vendor;
  key.product = GetParam().product;
  simulator_->AddKey("sdb", key);
  EXPECT_EQ(CheckKeyConnection(), GetParam().connection);
}

// The vendor must match in full apart from case, so both "LGUSB2" and "LGUS" fail. For the product
// the opening "VLM" is enough: "VLMX" passes, while "VL" is too short.
INSTANTIATE_TEST_SUITE_P(
    Cases, LgKeyWindowsIdentityTest,
    ::testing::Values(IdentityCase{"LGUSB", "VLM KEY", 0}, IdentityCase{"lgusb", "vlm key", 0},
                      IdentityCase{"LgUsb", "VLMX", 0}, IdentityCase{"LGUSB2", "VLM KEY", 1},
                      IdentityCase{"LGUS", "VLM KEY", 1}, IdentityCase{"LGUSB", "XLM KEY", 1},
                      IdentityCase{"LGUSB", "VL", 1}));

// --- key ID and lock state -----------------------------------------------

TEST_F(LgKeyWindowsTest, KeyIdIsTheFirstKeysSixteenBytes) {
  simulator_->AddKey("sdb", MakeKey(0xA0, {}));
  // One byte longer than the ID, so that the last one reveals a write past sixteen.
  std::array<char, 17> id{};
  id.fill('x');
  EXPECT_EQ(CheckKeyId(id.data()), 0);
  // The cast is needed because char may be signed, and a byte such as 0xA0 would then compare as a
  // negative number.
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(static_cast<std::uint8_t>(id[i]), 0xA0 + i);
  EXPECT_EQ(id[16], 'x');
  EXPECT_EQ(CheckKeyId(nullptr), 0);
}

// A card that doesn't know the command still counts as a key. The buffer is filled with 'x' first
// to prove that the zeros are really written.
TEST_F(LgKeyWindowsTest, KeyWithoutTheKeyIdCommandHasTheZeroId) {
  SimulatedKey key = MakeKey(0xA0, {});
  key.card.key_id_supported = false;
  simulator_->AddKey("sdb", key);
  std::array<char, 16> id{};
  id.fill('x');
  EXPECT_EQ(CheckKeyId(id.data()), 0);
  EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return c == 0; }));
}

TEST_F(LgKeyWindowsTest, KeyIdAnswerOfTheWrongLengthHidesTheKey) {
  SimulatedKey key = MakeKey(0xA0, {});
  key.card.answer_override = [](const Bytes& command) -> std::optional<Bytes> {
    // Three data bytes with the success status 0x9000: the command worked but the ID has the wrong
    // length. Here the key is dropped altogether, whereas a card without the command keeps its
    // place.
    if (command[1] == 0xAA) return Bytes{1, 2, 3, 0x90, 0x00};
    return std::nullopt;
  };
  simulator_->AddKey("sdb", key);
  EXPECT_EQ(CheckKeyConnection(), 1);
}

// The name is also used as the test's name, so it may hold only letters, digits and underscores.
struct LockCase {
  const char* name;
  std::function<void(SimulatedCard&)> change;
  int expected;
};

class LgKeyWindowsLockTest : public LgKeyWindowsTest,
                             public ::testing::WithParamInterface<LockCase> {};

TEST_P(LgKeyWindowsLockTest, LockState) {
  SimulatedKey key = MakeKey(1, {});
  // The card is changed before AddKey, so the key already behaves this way when it is attached.
  GetParam().change(key.card);
  simulator_->AddKey("sdb", key);
  EXPECT_EQ(CheckKeyLockStatus(), GetParam().expected);
}

// The results are 0 for unlocked, 1 for locked and 3 when the state can't be read. Any state but
// zero may mean locked, as the 5 shows, and a 0x61xx status on selecting the master file counts as
// success just like 0x9000.
INSTANTIATE_TEST_SUITE_P(
    Cases, LgKeyWindowsLockTest,
    ::testing::Values(
        LockCase{"unlocked", [](SimulatedCard& c) { c.lock_state = 0; }, 0},
        LockCase{"locked", [](SimulatedCard& c) { c.lock_state = 5; }, 1},
        LockCase{"master_file_refused", [](SimulatedCard& c) { c.master_file_status = 0x6D00; }, 3},
        LockCase{"master_file_61xx", [](SimulatedCard& c) { c.master_file_status = 0x6110; }, 0},
        LockCase{"long_answer",
                 [](SimulatedCard& c) {
                   // The status is success, but there are two data bytes, so the length alone
                   // makes the answer unusable.
                   c.answer_override = OnInstruction(0xE7, {1, 1, 0x90, 0});
                 },
                 3},
        LockCase{"bad_status",
                 [](SimulatedCard& c) {
                   // Here the data is a single byte and the status reports an error; the byte must
                   // not be read as a lock state.
                   c.answer_override = OnInstruction(0xE7, {1, 0x6A, 0x81});
                 },
                 3}),
    [](const auto& test) { return std::string(test.param.name); });

// --- two keys and disk order ---------------------------------------------

TEST_F(LgKeyWindowsTest, KeySpecificExportsUseTheFirstKeyInDiskOrder) {
  // This key is attached first but comes last in disk order, after "sdz", so using the order of
  // attachment would give its ID and its 2035 date.
  simulator_->AddKey(
      "sdaa",
      MakeKey(0x50, {Container("second", 0, {{0, Certificate("second", 2, "20350101000000Z")}})}));
  simulator_->AddUsbDisk("sdb");
  simulator_->AddKey(
      "sdz",
      MakeKey(0x10, {Container("first", 0, {{0, Certificate("first", 1, "20290606000000Z")}})}));
  std::array<char, 16> id{};
  ASSERT_EQ(CheckKeyId(id.data()), 0);
  EXPECT_EQ(static_cast<std::uint8_t>(id[0]), 0x10);
  std::string date;
  EXPECT_EQ(CertDate(date), 0);
  EXPECT_EQ(date, "2029-06-06");
  for (const auto& exchange : simulator_->Exchanges()) {
    // The key ID command 0xAA may go to each key while they are being listed. All other commands
    // must reach the first key only.
    if (exchange.command[1] != 0xAA) {
      EXPECT_EQ(exchange.disk, "sdz");
    }
  }
}

// --- certificate date ----------------------------------------------------

TEST_F(LgKeyWindowsTest, CertDateIsTheLocalDateOfTheFirstCertificate) {
  // The first certificate is the one at the lowest filled position of the first container, here
  // position 3, as positions 0 to 2 are empty. Kind 2 doesn't exclude a container from the date
  // check.
  simulator_->AddKey("sdb", MakeKey(1, {Container("c0", 2,
                                                  {{3, Certificate("a", 1, "20301231200000Z")},
                                                   {5, Certificate("b", 2, "20401231200000Z")}}),
                                        Container("c1", 0, {{0, Certificate("c", 3)}})}));
  std::string date;
  // 2030-12-31 20:00 UTC on a machine at UTC+8.
  EXPECT_EQ(CertDate(date), 0);
  EXPECT_EQ(date, "2031-01-01");
  EXPECT_EQ(CheckKeyCertDate(nullptr), 0);
}

TEST_F(LgKeyWindowsTest, CertDateWithoutCertificates) {
  simulator_->AddKey("sdb", MakeKey(1, {Container("empty", 0, {})}));
  std::string date;
  // A key without certificates gives 1, which keeps it apart from the 2 for no key.
  EXPECT_EQ(CertDate(date), 1);
}

TEST_F(LgKeyWindowsTest, UndecodableFirstCertificateGivesAnEmptyDate) {
  // The outer header is well formed, a sequence of five bytes, but its content is no certificate,
  // so the failure comes from decoding and not from a wrong length.
  const Bytes garbage = {0x30, 0x05, 1, 2, 3, 4, 5};
  simulator_->AddKey("sdb",
                     MakeKey(1, {Container("c", 0, {{0, garbage}, {1, Certificate("b", 2)}})}));
  std::string date;
  // The call succeeds with an empty date and doesn't move on to the valid certificate at position
  // 1.
  EXPECT_EQ(CertDate(date), 0);
  EXPECT_EQ(date, "");
}

// --- certificate registration --------------------------------------------

TEST_F(LgKeyWindowsTest, CertRegFindsRegisteredCertificatesByIssuerAndSerial) {
  const Bytes first = Certificate("user", 7);
  const Bytes second = Certificate("user", 8);
  simulator_->AddKey("sdb", MakeKey(1, {Container("c", 0, {{0, first}, {1, second}})}));
  EXPECT_EQ(CheckKeyCertReg(), 1);
  Register(first);
  // One of two is not enough: the result stays 1 until each certificate on the key has a match in
  // the store.
  EXPECT_EQ(CheckKeyCertReg(), 1);
  // Another certificate with the same issuer and serial number counts.
  Register(Certificate("user", 8));
  EXPECT_EQ(CheckKeyCertReg(), 0);
}

TEST_F(LgKeyWindowsTest, CertRegLeavesOutContainersOfKindTwo) {
  const Bytes certificate = Certificate("sign", 1, "20300101000000Z");
  simulator_->AddKey("sdb", MakeKey(1, {Container("sign", 2, {{0, certificate}})}));
  // With its only container left out there is nothing to look up, which gives 3 and not the 1 for
  // an unregistered certificate. The date check below still reads the same container.
  EXPECT_EQ(CheckKeyCertReg(), 3);
  std::string date;
  EXPECT_EQ(CertDate(date), 0);
  EXPECT_EQ(date, "2030-01-01");
}

TEST_F(LgKeyWindowsTest, CertRegPassesOverCertificatesThatDoNotDecode) {
  const Bytes certificate = Certificate("user", 7);
  simulator_->AddKey(
      "sdb", MakeKey(1, {Container("c", 0, {{0, {0x30, 0x03, 1, 2, 3}}, {1, certificate}})}));
  Register(certificate);
  // The undecodable entry doesn't count as unregistered, so the one that decodes settles the
  // result. The date check differs: it stops at the first entry.
  EXPECT_EQ(CheckKeyCertReg(), 0);
}

// --- hostile answers -----------------------------------------------------

class LgKeyWindowsFaultTest : public LgKeyWindowsTest,
                              public ::testing::WithParamInterface<LgKeyFaultCase> {};

TEST_P(LgKeyWindowsFaultTest, HostileKeyGivesTheDocumentedCode) {
  const Bytes certificate = Certificate("user", 7);
  SimulatedKey key = MakeKey(1, {Container("c", 0, {{0, certificate}})});
  GetParam().change(key);
  simulator_->AddKey("sdb", key);
  // With its only certificate registered, an undamaged key would give 0 from CheckKeyCertReg, so
  // any other code comes from the change made to the key.
  Register(certificate);
  std::string date;
  // Only the return code is compared; the text left in date is not checked for these cases.
  EXPECT_EQ(CertDate(date), GetParam().cert_date);
  EXPECT_EQ(CheckKeyCertReg(), GetParam().cert_reg);
}

INSTANTIATE_TEST_SUITE_P(Cases, LgKeyWindowsFaultTest, ::testing::ValuesIn(LgKeyFaultCases()),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace Zerapet::Testing
