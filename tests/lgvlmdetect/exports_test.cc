// The seven exports against simulated keys, loaded from the built library.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <sstream>

#include "platform/process_list.h"
#include "tests/lgvlmdetect/lg_key_fixture.h"
#include "tests/support/lg_key_fault_cases.h"
#include "tests/support/run_process.h"

// Passed to posix_spawn, so that the copied program starts with this process's own environment.
extern char** environ;

namespace Zerapet::Testing {
namespace {

// Runs nm on the library and returns the names it defines for the dynamic linker. They are sorted
// so that the comparison does not depend on the order in which nm prints them.
std::vector<std::string> DefinedDynamicSymbols(const std::string& library) {
  const auto result = RunProcess("/usr/bin/nm", {"-D", "--defined-only", library});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> names;
  std::istringstream lines(result.out);
  // A defined symbol prints as three fields, such as "0000000000001139 T CheckKeyId". An undefined
  // one has no address and would shift every later triple, which is why nm gets --defined-only.
  std::string address, kind, name;
  while (lines >> address >> kind >> name) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// The whole list is compared, so an extra exported helper fails the test just as a missing check
// does. A new export has to be entered here at its place in byte order.
TEST(LgVlmDetectLibrary, ExportsExactlyTheSevenChecks) {
  EXPECT_EQ(DefinedDynamicSymbols(LGVLMDETECT_LIBRARY),
            (std::vector<std::string>{"CheckKeyCertDate", "CheckKeyCertReg", "CheckKeyConnection",
                                      "CheckKeyFactory", "CheckKeyId", "CheckKeyLockStatus",
                                      "CheckKeyMTEnable"}));
}

// The map's key is the certificate's index in the container. The indexes need not start at 0 or be
// contiguous; the date test uses 3 and 5.
SimulatedContainer Container(std::string name, std::uint8_t kind, std::map<int, Bytes> certs) {
  return {std::move(name), kind, std::move(certs)};
}

// --- no key -------------------------------------------------------------

TEST_F(LgKeyTest, WithoutAKeyEveryKeyExportSaysNoKey) {
  simulator_->AddInternalDisk("sda");
  simulator_->AddUsbDisk("sdb");
  std::array<char, 16> id{};
  std::string date;
  // The codes differ by export: "no key" is 1 from Connection and KeyId, but 2 from LockStatus,
  // CertReg and CertDate. The five calls also explain the count of 5 below, one inquiry of sdb for
  // each.
  EXPECT_EQ(Connection(), 1);
  EXPECT_EQ(LockStatus(), 2);
  EXPECT_EQ(KeyId(id.data()), 1);
  EXPECT_EQ(CertReg(), 2);
  EXPECT_EQ(CertDate(date), 2);
  // The other USB disk was asked who it is; the internal disk was not opened.
  EXPECT_EQ(simulator_->ScsiCommandCount(), 5u);
  // Exchanges are commands to the card. None is sent, because the inquiry alone already rules the
  // disk out.
  EXPECT_TRUE(simulator_->Exchanges().empty());
}

// The library stays loaded through all three calls, so a result remembered from an earlier call
// would fail the second or the third check.
TEST_F(LgKeyTest, EachCallSeesTheKeysAttachedAtThatMoment) {
  EXPECT_EQ(Connection(), 1);
  simulator_->AddKey("sdc", MakeKey(1, {}));
  EXPECT_EQ(Connection(), 0);
  simulator_->RemoveDisk("sdc");
  EXPECT_EQ(Connection(), 1);
}

TEST_F(LgKeyTest, FactoryNeedsNoDeviceAndAcceptsNull) {
  std::array<char, 8> text{};
  // The filler shows how far the export writes: "Linguo" and its terminator take bytes 0 to 6, so
  // byte 7 must still be 'x'.
  text.fill('x');
  EXPECT_EQ(check_factory_(text.data()), 0);
  EXPECT_EQ(std::string(text.data()), "Linguo");
  EXPECT_EQ(text[7], 'x');
  EXPECT_EQ(check_factory_(nullptr), 0);
  EXPECT_EQ(simulator_->ScsiCommandCount(), 0u);
}

// --- identity -------------------------------------------------------------

struct IdentityCase {
  const char* vendor;
  const char* product;
  // The code expected from CheckKeyConnection: 0 when the disk counts as a key, 1 when it does
  // not.
  int connection;
};

class LgKeyIdentityTest : public LgKeyTest, public ::testing::WithParamInterface<IdentityCase> {};

// Only the two inquiry strings vary, while the card behind them is a working one, so a 1 can come
// only from the identity.
TEST_P(LgKeyIdentityTest, InquiryIdentityDecides) {
  SimulatedKey key = MakeKey(1, {});
  key.vendor = GetParam().vendor;
  key.product = GetParam().product;
  simulator_->AddKey("sdb", key);
  EXPECT_EQ(Connection(), GetParam().connection);
}

// Together the cases fix the rule: the vendor must match as a whole and the product by its
// beginning, both without regard to case. "VLMX" passes, while "LGUSB2", "LGUS" and the too short
// "VL" do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, LgKeyIdentityTest,
    ::testing::Values(IdentityCase{"LGUSB", "VLM KEY", 0}, IdentityCase{"lgusb", "vlm key", 0},
                      IdentityCase{"LgUsb", "VLMX", 0}, IdentityCase{"LGUSB2", "VLM KEY", 1},
                      IdentityCase{"LGUS", "VLM KEY", 1}, IdentityCase{"LGUSB", "XLM KEY", 1},
                      IdentityCase{"LGUSB", "VL", 1}));

// --- key ID and lock state -----------------------------------------------

TEST_F(LgKeyTest, KeyIdIsTheFirstKeysSixteenBytes) {
  simulator_->AddKey("sdb", MakeKey(0xA0, {}));
  // One byte longer than the ID; the last byte shows that nothing is written past the sixteenth.
  std::array<char, 17> id{};
  id.fill('x');
  EXPECT_EQ(KeyId(id.data()), 0);
  // MakeKey counts up from the seed, so the bytes run from 0xA0 to 0xAF. The cast is needed
  // because a signed char would hold them as negative numbers.
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(static_cast<std::uint8_t>(id[i]), 0xA0 + i);
  EXPECT_EQ(id[16], 'x');
  EXPECT_EQ(KeyId(nullptr), 0);
}

TEST_F(LgKeyTest, KeyWithoutTheKeyIdCommandHasTheZeroId) {
  SimulatedKey key = MakeKey(0xA0, {});
  key.card.key_id_supported = false;
  simulator_->AddKey("sdb", key);
  std::array<char, 16> id{};
  // Filled beforehand, so that the zeros checked below must have been written by the call.
  id.fill('x');
  EXPECT_EQ(KeyId(id.data()), 0);
  EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return c == 0; }));
}

TEST_F(LgKeyTest, KeyIdAnswerOfTheWrongLengthHidesTheKey) {
  SimulatedKey key = MakeKey(0xA0, {});
  // The override sees each command and picks by its second byte, the instruction. It answers 0xAA
  // with three data bytes instead of sixteen, followed by the success status 90 00; nullopt leaves
  // the other commands to the simulated card.
  key.card.answer_override = [](const Bytes& command) -> std::optional<Bytes> {
    if (command[1] == 0xAA) return Bytes{1, 2, 3, 0x90, 0x00};
    return std::nullopt;
  };
  simulator_->AddKey("sdb", key);
  // The inquiry identity still fits, yet a key whose ID cannot be read counts as not attached.
  EXPECT_EQ(Connection(), 1);
}

struct LockCase {
  // Becomes the test's name suffix, so GoogleTest allows only letters, digits and underscores in
  // it.
  const char* name;
  std::function<void(SimulatedCard&)> change;
  // 0 is unlocked, 1 locked and 3 a card that did not answer properly; 2, no key, cannot occur
  // here because a key is attached.
  int expected;
};

class LgKeyLockTest : public LgKeyTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LgKeyLockTest, LockState) {
  SimulatedKey key = MakeKey(1, {});
  GetParam().change(key.card);
  simulator_->AddKey("sdb", key);
  EXPECT_EQ(LockStatus(), GetParam().expected);
}

Bytes Answer(std::initializer_list<std::uint8_t> bytes) { return Bytes(bytes); }

// A lock state other than 0, here 5, reads as locked. For the master file the status 0x6110 is as
// good as success, while 0x6D00 ends in code 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, LgKeyLockTest,
    ::testing::Values(
        LockCase{"unlocked", [](SimulatedCard& c) { c.lock_state = 0; }, 0},
        LockCase{"locked", [](SimulatedCard& c) { c.lock_state = 5; }, 1},
        LockCase{"master_file_refused", [](SimulatedCard& c) { c.master_file_status = 0x6D00; }, 3},
        LockCase{"master_file_61xx", [](SimulatedCard& c) { c.master_file_status = 0x6110; }, 0},
        LockCase{"long_answer",
                 [](SimulatedCard& c) {
                   // Two data bytes before 90 00, where the lock state is a single byte: the
                   // success status does not make up for the wrong length.
                   c.answer_override = [](const Bytes& command) -> std::optional<Bytes> {
                     if (command[1] == 0xE7) return Answer({1, 1, 0x90, 0x00});
                     return std::nullopt;
                   };
                 },
                 3},
        LockCase{"bad_status",
                 [](SimulatedCard& c) {
                   // The opposite case: one data byte, as expected, but a status other than 90 00.
                   c.answer_override = [](const Bytes& command) -> std::optional<Bytes> {
                     if (command[1] == 0xE7) return Answer({1, 0x6A, 0x81});
                     return std::nullopt;
                   };
                 },
                 3}),
    [](const auto& test) { return std::string(test.param.name); });

// --- two keys and disk order ---------------------------------------------

TEST_F(LgKeyTest, KeySpecificExportsUseTheFirstKeyInDiskOrder) {
  // Added in another order than the names sort: sdz comes before sdaa.
  simulator_->AddKey(
      "sdaa",
      MakeKey(0x50, {Container("second", 0,
                               {{0, MakeTestCertificate("second", 2, "20350101000000Z")}})}));
  simulator_->AddUsbDisk("sdb");
  simulator_->AddKey(
      "sdz", MakeKey(0x10, {Container("first", 0,
                                      {{0, MakeTestCertificate("first", 1, "20290606000000Z")}})}));
  std::array<char, 16> id{};
  ASSERT_EQ(KeyId(id.data()), 0);
  EXPECT_EQ(static_cast<std::uint8_t>(id[0]), 0x10);
  std::string date;
  EXPECT_EQ(CertDate(date), 0);
  EXPECT_EQ(date, "2029-06-06");
  // Commands with 0xAA may go to both keys, since listing the keys reads their IDs. Every other
  // command must have gone to sdz, the first key.
  for (const auto& exchange : simulator_->Exchanges()) {
    if (exchange.command[1] != 0xAA) {
      EXPECT_EQ(exchange.disk, "sdz");
    }
  }
}

// --- certificate date ----------------------------------------------------

TEST_F(LgKeyTest, CertDateIsTheLocalDateOfTheFirstCertificate) {
  // "First" means the lowest index in the first container, here index 3 of c0. That c0 is of kind
  // 2 makes no difference to the date, unlike in CertReg.
  simulator_->AddKey("sdb",
                     MakeKey(1, {Container("c0", 2,
                                           {{3, MakeTestCertificate("a", 1, "20301231200000Z")},
                                            {5, MakeTestCertificate("b", 2, "20401231200000Z")}}),
                                 Container("c1", 0, {{0, MakeTestCertificate("c", 3)}})}));
  std::string date;
  EXPECT_EQ(CertDate(date), 0);
  EXPECT_EQ(date, "2030-12-31");
  // 20:00 UTC on 31 December is 04:00 on 1 January in Shanghai, eight hours ahead. The second call
  // must follow the changed zone although the library is already loaded; SetUp sets UTC again for
  // the next test.
  setenv("TZ", "Asia/Shanghai", 1);
  EXPECT_EQ(CertDate(date), 0);
  EXPECT_EQ(date, "2031-01-01");
  EXPECT_EQ(check_cert_date_(nullptr), 0);
}

TEST_F(LgKeyTest, CertDateWithoutCertificates) {
  simulator_->AddKey("sdb", MakeKey(1, {Container("empty", 0, {})}));
  std::string date;
  EXPECT_EQ(CertDate(date), 1);
}

TEST_F(LgKeyTest, UndecodableFirstCertificateGivesAnEmptyDate) {
  // The outer frame is well formed, a DER sequence of length 5 with five bytes in it, but its
  // content is no certificate.
  Bytes garbage = {0x30, 0x05, 1, 2, 3, 4, 5};
  simulator_->AddKey(
      "sdb", MakeKey(1, {Container("c", 0, {{0, garbage}, {1, MakeTestCertificate("b", 2)}})}));
  std::string date;
  // The call still succeeds, and the good certificate at index 1 is not used in place of the
  // first.
  EXPECT_EQ(CertDate(date), 0);
  EXPECT_EQ(date, "");
}

// --- certificate registration --------------------------------------------

TEST_F(LgKeyTest, CertRegFindsRegisteredCertificatesByIssuerAndSerial) {
  const Bytes first = MakeTestCertificate("user", 7);
  const Bytes second = MakeTestCertificate("user", 8);
  simulator_->AddKey("sdb", MakeKey(1, {Container("c", 0, {{0, first}, {1, second}})}));
  EXPECT_EQ(CertReg(), 1);
  Register(first);
  // One of the two is still unregistered, and a single one is enough for code 1.
  EXPECT_EQ(CertReg(), 1);
  // Another certificate with the same issuer and serial number counts.
  Register(MakeTestCertificate("user", 8));
  EXPECT_EQ(CertReg(), 0);
}

TEST_F(LgKeyTest, CertRegLeavesOutContainersOfKindTwo) {
  const Bytes certificate = MakeTestCertificate("sign", 1, "20300101000000Z");
  simulator_->AddKey("sdb", MakeKey(1, {Container("sign", 2, {{0, certificate}})}));
  // With the kind 2 container left out there is no certificate to look up, which has its own code,
  // 3. CertDate below does read the same container.
  EXPECT_EQ(CertReg(), 3);
  std::string date;
  EXPECT_EQ(CertDate(date), 0);
  EXPECT_EQ(date, "2030-01-01");
}

TEST_F(LgKeyTest, CertRegPassesOverCertificatesThatDoNotDecode) {
  const Bytes certificate = MakeTestCertificate("user", 7);
  simulator_->AddKey(
      "sdb", MakeKey(1, {Container("c", 0, {{0, {0x30, 0x03, 1, 2, 3}}, {1, certificate}})}));
  Register(certificate);
  // Had the undecodable entry counted as unregistered, the answer would be 1.
  EXPECT_EQ(CertReg(), 0);
}

TEST_F(LgKeyTest, CertRegFailsWhenTheStoreCannotBeOpened) {
  simulator_->AddKey("sdb", MakeKey(1, {Container("c", 0, {{0, MakeTestCertificate("u", 1)}})}));
  // No folder can be created below /proc, so opening the store fails. The key must be attached all
  // the same, since without one the answer would be 2.
  setenv("VLM_ROOT", "/proc/no-such-root", 1);
  EXPECT_EQ(CertReg(), 4);
}

// --- hostile answers -----------------------------------------------------

class LgKeyFaultTest : public LgKeyTest, public ::testing::WithParamInterface<LgKeyFaultCase> {};

TEST_P(LgKeyFaultTest, HostileKeyGivesTheDocumentedCode) {
  const Bytes certificate = MakeTestCertificate("user", 7);
  // Without the change this key would give 0 from both checks, its certificate being registered
  // below, so any other code comes from the fault alone.
  SimulatedKey key = MakeKey(1, {Container("c", 0, {{0, certificate}})});
  GetParam().change(key);
  simulator_->AddKey("sdb", key);
  Register(certificate);
  std::string date;
  EXPECT_EQ(CertDate(date), GetParam().cert_date);
  EXPECT_EQ(CertReg(), GetParam().cert_reg);
}

INSTANTIATE_TEST_SUITE_P(Cases, LgKeyFaultTest, ::testing::ValuesIn(LgKeyFaultCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// --- the key tool process ------------------------------------------------

class KeyToolProcess {
 public:
  // Copies /bin/sleep under the wanted name, because the process list shows the name of the
  // program file. The 30 seconds only limit a child that is left behind; normally the destructor
  // ends it.
  KeyToolProcess(const std::filesystem::path& folder, const std::string& name) {
    const auto program = folder / name;
    std::filesystem::copy_file("/bin/sleep", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string path = program.string();
    char seconds[] = "30";
    char* argv[] = {const_cast<char*>(path.c_str()), seconds, nullptr};
    // After a failed start the value of pid_ is unspecified, so it is set back to -1 and the
    // destructor leaves it alone.
    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~KeyToolProcess() {
    if (pid_ > 0) {
      // The test for a positive ID matters, as kill with -1 would signal every process it may
      // reach. The wait then reaps the child, so that it does not linger in the process list as a
      // zombie.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The process list shows the name once the child has executed the program.
bool AppearsInProcessList(const std::string& name) {
  // Up to 500 tries 10 ms apart, about five seconds in all. A list that could not be read counts
  // as "not there yet".
  for (int attempt = 0; attempt < 500; ++attempt) {
    const auto names = Platform::RunningProcessNames();
    if (names && std::find(names->begin(), names->end(), name) != names->end()) return true;
    usleep(10000);
  }
  return false;
}

TEST_F(LgKeyTest, KeyToolIsFoundByItsExactName) {
  EXPECT_EQ(check_tool_(), 1);
  {
    const KeyToolProcess other_case(temp_.path(), "vlm_lgkit.exe");
    ASSERT_TRUE(other_case.running());
    // Without this wait the 1 below could merely mean that the child had not yet executed the
    // program. The block then ends this process before the real tool starts.
    ASSERT_TRUE(AppearsInProcessList("vlm_lgkit.exe"));
    EXPECT_EQ(check_tool_(), 1);
  }
  const KeyToolProcess tool(temp_.path(), "VLM_LgKit.exe");
  ASSERT_TRUE(tool.running());
  ASSERT_TRUE(AppearsInProcessList("VLM_LgKit.exe"));
  EXPECT_EQ(check_tool_(), 0);
}

}  // namespace
}  // namespace Zerapet::Testing
