// The key channel's pieces against a simulated key: disk listing, chunked
// reads, the certificate file system, key ID texts and mutex names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <numeric>

#include "lgvlmdetect/key_certificates.h"
#include "lgvlmdetect/key_commands.h"
#include "lgvlmdetect/key_finder.h"
#include "lgvlmdetect/key_id.h"
#include "lgvlmdetect/key_result.h"
#include "lgvlmdetect/scsi_key_channel.h"
#include "platform/devices/scsi_pass_through.h"
#include "platform/devices/usb_disks.h"
#include "tests/lgvlmdetect/lg_key_fixture.h"

namespace Zerapet::Testing {
namespace {

using LgVlmDetect::KeyCertRecord;
using LgVlmDetect::ScsiKeyChannel;

// Kernel names go from sdz on to sdaa, so the shorter name comes first; plain text order would put
// sdaa before sdb. The internal disk is left out, while the key is listed like any other USB disk.
TEST_F(LgKeyTest, UsbDisksAreListedByKernelNameOrder) {
  simulator_->AddUsbDisk("sdaa");
  simulator_->AddInternalDisk("sda");
  simulator_->AddKey("sdz", MakeKey(1, {}));
  simulator_->AddUsbDisk("sdb");
  EXPECT_EQ(Platform::ListUsbDisks(),
            (std::vector<std::string>{"/dev/sdb", "/dev/sdz", "/dev/sdaa"}));
}

TEST_F(LgKeyTest, KeysAreFoundByIdWithoutRegardToCase) {
  simulator_->AddUsbDisk("sdb");
  simulator_->AddKey("sdc", MakeKey(0xAA, {}));
  simulator_->AddKey("sdd", MakeKey(0xBA, {}));
  // The plain USB disk at sdb adds no ID and no error, so the two keys take positions 0 and 1.
  std::vector<std::string> ids;
  ASSERT_EQ(LgVlmDetect::EnumerateKeyIds(ids), LgVlmDetect::kKeyOk);
  ASSERT_EQ(ids.size(), 2u);
  // The simulated ID counts upwards from the byte given to MakeKey: BA to C9 makes 16 bytes.
  EXPECT_EQ(ids[1], "BA-BB-BC-BD-BE-BF-C0-C1-C2-C3-C4-C5-C6-C7-C8-C9");
  std::string lower = ids[1];
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  std::string path;
  EXPECT_EQ(LgVlmDetect::FindKeyPath(lower, path), LgVlmDetect::kKeyOk);
  EXPECT_EQ(path, "/dev/sdd");
  // An ID that no connected key has is reported as a device failure.
  EXPECT_EQ(LgVlmDetect::FindKeyPath("00-00-00-00-00-00-00-00-00-00-00-00-00-00-00-00", path),
            LgVlmDetect::kKeyDeviceFailure);
  // The operation runs on the key it was asked for, with its ID.
  std::string seen;
  // The callback's result comes back unchanged, here 42. The ID handed to it is the text as the
  // caller wrote it, in lower case, while the key itself answers in upper case.
  EXPECT_EQ(LgVlmDetect::RunKeyOperation(
                lower,
                [&seen, &ids](LgVlmDetect::IApduChannel& channel, std::string_view id) {
                  seen = id;
                  std::string read;
                  const int result = LgVlmDetect::ReadKeyId(channel, read);
                  EXPECT_EQ(read, ids[1]);
                  return result == 0 ? 42 : result;
                }),
            42);
  EXPECT_EQ(seen, lower);
}

// Adds one simulated key and an open channel to it. Since Open moves the key into the simulator, a
// test makes its changes to the card's files before that call.
class LgKeyChannelTest : public LgKeyTest {
 protected:
  void Open(SimulatedKey key) {
    simulator_->AddKey("sdb", std::move(key));
    disk_ = Platform::ScsiDisk::Open("/dev/sdb");
    ASSERT_TRUE(disk_.has_value());
    channel_ = std::make_unique<ScsiKeyChannel>(*disk_);
    ASSERT_TRUE(channel_->IsVendorKey());
  }
  // The Le of every READ BINARY sent since the last ClearRecords.
  std::vector<int> ReadLengths() const {
    std::vector<int> lengths;
    for (const auto& exchange : simulator_->Exchanges()) {
      // Byte 1 of a command is the instruction, 0xB0 for READ BINARY, and byte 4 the number of
      // bytes asked for.
      if (exchange.command[1] == 0xB0) lengths.push_back(exchange.command[4]);
    }
    return lengths;
  }

  // Declared before the channel, so it is destroyed after the channel that was built on it.
  std::optional<Platform::ScsiDisk> disk_;
  std::unique_ptr<ScsiKeyChannel> channel_;
};

TEST_F(LgKeyChannelTest, ReadBinaryGoesInChunksOf144) {
  SimulatedKey key = MakeKey(1, {});
  Bytes file(400);
  // Each byte is its offset modulo 256, so data read from a wrong place shows up.
  std::iota(file.begin(), file.end(), std::uint8_t{0});
  key.card.files[0x2001] = file;
  Open(key);
  // The selections go from the outside in: master file, application, then the file that ReadBinary
  // reads from.
  ASSERT_EQ(LgVlmDetect::SelectMasterFile(*channel_), LgVlmDetect::kKeyOk);
  ASSERT_EQ(LgVlmDetect::SelectByName(*channel_, LgVlmDetect::CertificateApplicationName()),
            LgVlmDetect::kKeyOk);
  ASSERT_EQ(LgVlmDetect::SelectFile(*channel_, 0x2001), LgVlmDetect::kKeyOk);

  // 288 is exactly two chunks and sends no empty third one, 289 needs a last read of one byte, and
  // a count of 0 sends nothing.
  const struct {
    std::size_t count;
    std::vector<int> lengths;
  } cases[] = {{288, {144, 144}}, {289, {144, 144, 1}}, {0, {}}, {10, {10}}};
  for (const auto& c : cases) {
    simulator_->ClearRecords();
    Bytes read(c.count, 0xEE);
    // Starting at offset 5 shows that the offset is added to each chunk: the second one has to
    // start at 149.
    EXPECT_EQ(LgVlmDetect::ReadBinary(*channel_, 5, read), LgVlmDetect::kKeyOk);
    EXPECT_EQ(ReadLengths(), c.lengths) << c.count;
    EXPECT_TRUE(std::equal(read.begin(), read.end(), file.begin() + 5)) << c.count;
  }
  // A chunk that comes back short ends the read, successfully.
  simulator_->ClearRecords();
  // The file has 400 bytes, so 200 remain from offset 200. The first chunk is full, the second
  // brings only 56 of its 144 bytes, and no third is sent.
  Bytes past_the_end(300, 0xEE);
  EXPECT_EQ(LgVlmDetect::ReadBinary(*channel_, 200, past_the_end), LgVlmDetect::kKeyOk);
  EXPECT_EQ(ReadLengths(), (std::vector<int>{144, 144}));
  EXPECT_EQ(past_the_end[199], 399 % 256);
  // The buffer behind the last byte received keeps its old content. As the result is still
  // success, it does not tell the caller how much was read.
  EXPECT_EQ(past_the_end[200], 0xEE);
}

TEST_F(LgKeyChannelTest, SelectAnswers) {
  SimulatedKey key = MakeKey(1, {});
  // The card answers the selection of its master file with this status instead of success.
  key.card.master_file_status = 0x6985;
  Open(key);
  EXPECT_EQ(LgVlmDetect::SelectMasterFile(*channel_), LgVlmDetect::kKeyNotSelectable);
  EXPECT_EQ(LgVlmDetect::SelectByName(*channel_, Bytes{1, 2, 3}), LgVlmDetect::kKeyNotSelectable);
  // Names longer than 16 bytes are cut to 16.
  Bytes long_name = LgVlmDetect::CertificateApplicationName();
  long_name.insert(long_name.end(), {9, 9, 9});
  EXPECT_EQ(LgVlmDetect::SelectByName(*channel_, long_name), LgVlmDetect::kKeyOk);
  // Byte 4 is the length of the name sent, so the three added bytes never reached the card.
  EXPECT_EQ(simulator_->Exchanges().back().command[4], 16);
  EXPECT_EQ(LgVlmDetect::SelectFile(*channel_, 0x1234), LgVlmDetect::kKeyNotSelectable);
}

TEST_F(LgKeyChannelTest, CertificatesComeInContainerAndSlotOrder) {
  const Bytes a = MakeTestCertificate("a", 1);
  const Bytes b = MakeTestCertificate("b", 2);
  const Bytes c = MakeTestCertificate("c", 3);
  // The slots are given as 6 and then 1, to show that the order of the result does not come from
  // the order of the list.
  std::vector<SimulatedContainer> containers = {
      {"first", 0, {{6, b}, {1, a}}}, {"unused", 0, {}}, {"third", 2, {{0, c}}}};
  SimulatedKey key = MakeKey(1, containers);
  // Container 1 is not in the bitmap: its file is never read.
  key.card.files.at(0x2001)[2] = 0b101;
  key.card.files.erase(0x4002);
  Open(key);

  std::vector<KeyCertRecord> records;
  ASSERT_EQ(LgVlmDetect::ReadCertificates(*channel_, false, records), LgVlmDetect::kKeyOk);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].container_name, "first");
  // Recorded slots count from 1: position 1 becomes 2 and position 6 becomes 7.
  EXPECT_EQ(records[0].slot, 2);
  EXPECT_EQ(records[0].certificate, a);
  EXPECT_EQ(records[1].slot, 7);
  EXPECT_EQ(records[1].certificate, b);
  EXPECT_EQ(records[2].container_name, "third");
  EXPECT_EQ(records[2].certificate, c);

  // The vector still holds the three records of the first call. A size of 2 shows that they are
  // replaced and not added to.
  ASSERT_EQ(LgVlmDetect::ReadCertificates(*channel_, true, records), LgVlmDetect::kKeyOk);
  EXPECT_EQ(records.size(), 2u);
}

TEST_F(LgKeyChannelTest, LongFormLengthCoversTheWholeCertificate) {
  // 0x82 announces two length bytes, 0x0310 or 784. With the 4 header bytes the certificate takes
  // 788 bytes, and the 50 bytes behind it must not be returned.
  Bytes certificate = {0x30, 0x82, 0x03, 0x10};
  certificate.resize(0x0310 + 4 + 50, 0x5A);  // the file holds more than the element
  SimulatedKey key = MakeKey(1, {{"c", 0, {{0, certificate}}}});
  Open(key);
  std::vector<KeyCertRecord> records;
  ASSERT_EQ(LgVlmDetect::ReadCertificates(*channel_, false, records), LgVlmDetect::kKeyOk);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].certificate.size(), 788u);
  EXPECT_TRUE(std::equal(records[0].certificate.begin(), records[0].certificate.end(),
                         certificate.begin()));
}

TEST_F(LgKeyChannelTest, ContainerNameWithoutTerminatorKeeps260Bytes) {
  SimulatedKey key = MakeKey(1, {{"x", 0, {{0, MakeTestCertificate("a", 1)}}}});
  Bytes& container = key.card.files.at(0x4001);
  // Fills 261 bytes, one more than the name may keep, so that no zero byte ends the name early.
  std::fill(container.begin() + 20, container.begin() + 281, 'N');
  Open(key);
  std::vector<KeyCertRecord> records;
  ASSERT_EQ(LgVlmDetect::ReadCertificates(*channel_, false, records), LgVlmDetect::kKeyOk);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].container_name, std::string(260, 'N'));
}

TEST_F(LgKeyChannelTest, FailedReadLeavesNoRecords) {
  SimulatedKey key = MakeKey(1, {{"a", 0, {{0, MakeTestCertificate("a", 1)}}},
                                 {"b", 0, {{0, MakeTestCertificate("b", 2)}}}});
  // The file belongs to the second container, so the failure comes after the first certificate
  // could already have been read. Even that one must not be returned.
  key.card.files.erase(0x4902);
  Open(key);
  // Starts with one old record, so an empty vector at the end proves that it was cleared and not
  // merely left alone.
  std::vector<KeyCertRecord> records(1);
  EXPECT_EQ(LgVlmDetect::ReadCertificates(*channel_, false, records),
            LgVlmDetect::kKeyCertificateFileMissing);
  EXPECT_TRUE(records.empty());
}

// --- texts ----------------------------------------------------------------

TEST(LgKeyIdText, ParsesGroupsOfThree) {
  // Sixteen groups of two digits with 15 separators make exactly 47 characters. Texts of 48, 46 or
  // 0 characters are refused.
  const struct {
    std::string text;
    int result;
    std::uint8_t first;
    std::uint8_t last;
  } cases[] = {
      {"00-11-22-33-44-55-66-77-88-99-AA-BB-CC-DD-EE-FF", LgVlmDetect::kKeyOk, 0x00, 0xFF},
      {"a0-11-22-33-44-55-66-77-88-99-aa-bb-cc-dd-ee-0f", LgVlmDetect::kKeyOk, 0xA0, 0x0F},
      // The separator is not looked at; a non-hex character counts as 0.
      {"zA_11-22-33-44-55-66-77-88-99-AA-BB-CC-DD-EE-F?", LgVlmDetect::kKeyOk, 0x0A, 0xF0},
      {"00-11-22-33-44-55-66-77-88-99-AA-BB-CC-DD-EE-FF-", LgVlmDetect::kKeyMalformedId, 0, 0},
      {"00-11-22-33-44-55-66-77-88-99-AA-BB-CC-DD-EE-F", LgVlmDetect::kKeyMalformedId, 0, 0},
      {"", LgVlmDetect::kKeyMalformedId, 0, 0},
  };
  for (const auto& c : cases) {
    LgVlmDetect::KeyId id{};
    EXPECT_EQ(LgVlmDetect::ParseKeyIdText(c.text, id), c.result) << c.text;
    // A refused text says nothing about the ID bytes, so they are not compared.
    if (c.result != LgVlmDetect::kKeyOk) continue;
    EXPECT_EQ(id.front(), c.first) << c.text;
    EXPECT_EQ(id.back(), c.last) << c.text;
    // Writing the ID out again must give the same ID text, apart from letter case. Texts with odd
    // characters are exempt, because those characters are lost in parsing.
    EXPECT_TRUE(LgVlmDetect::SameKeyId(LgVlmDetect::HyphenatedHex(id), c.text) ||
                c.text.find_first_of("z_?") != std::string::npos);
  }
}

TEST(LgKeyMutexName, DigestOfTheLowerCasedPathWithItsTerminator) {
  // SHA-1 of "/dev/sdb\0".
  EXPECT_EQ(LgVlmDetect::DeviceMutexName("/DEV/SDB"),
            "0F-7F-1A-2E-81-E2-C1-13-47-7A-4F-F2-0C-10-42-6B-8E-41-83-26");
  // The 20 digest bytes give 40 digits and 19 hyphens, 59 characters whatever the length of the
  // path, as the path of 5000 characters shows.
  EXPECT_EQ(LgVlmDetect::DeviceMutexName("/dev/sdb").size(), 59u);
  EXPECT_NE(LgVlmDetect::DeviceMutexName("/dev/sdb"), LgVlmDetect::DeviceMutexName("/dev/sdc"));
  EXPECT_EQ(LgVlmDetect::DeviceMutexName(std::string(5000, 'a')).size(), 59u);
}

TEST(LgKeyDerLength, ShortAndLongForms) {
  // The total counts the tag byte, the length bytes and the content. Below 0x80 the first byte is
  // the length itself: 5 + 2 gives 7. Above it, the low bits say how many length bytes follow:
  // 0x81 with 0xFF gives 255 + 3.
  const struct {
    std::uint8_t first;
    Bytes following;
    // Needs 64 bits: four length bytes of 0xFF plus the 6 header bytes exceed what 32 bits can
    // hold.
    std::uint64_t total;
  } cases[] = {
      {0x05, {}, 7},
      {0x82, {0x03, 0x10}, 0x0310 + 4},
      {0x81, {0xFF}, 0xFF + 3},
      {0x84, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFull + 6},
      // More than four length bytes: only the first four count.
      {0x86, {0, 0, 1, 0, 7, 7}, 0x100 + 6},
      {0x80, {}, 2},
      {0x82, {0x01}, 0x100 + 4},  // the file ended early: missing bytes count as 0
  };
  for (const auto& c : cases) {
    // Turned into an int so that a failure prints a number and not a character.
    EXPECT_EQ(LgVlmDetect::DerTotalLength(c.first, c.following), c.total) << int{c.first};
  }
}

}  // namespace
}  // namespace Zerapet::Testing
