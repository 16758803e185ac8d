// The pass-through request blocks LgVlmDetect.dll sends to a key, field by
// field against the key's table (Wine reaches no disk, so this is as close to
// the device as a test gets here): INQUIRY buffered at address 1/1/0, the
// vendor commands direct at 0/1/0, 24 of 32 sense bytes asked for.
#include <array>
#include <cstddef>
#include <cstring>

#include "gtest/gtest.h"
#include "platform/windows/scsi_pass_through_blocks.h"

namespace Zerapet::Platform {
namespace {

TEST(ScsiRequestBlocks, InquiryGoesBufferedWithItsDataAreaInTheBlock) {
  const std::array<std::uint8_t, 6> cdb = {0x12, 0, 0, 0, 0xC0, 0};
  std::array<std::uint8_t, 192> data{};
  const ScsiRequest request{cdb, ScsiDataDirection::kFromDevice, data, 15};
  BufferedPassThrough block{};
  ASSERT_TRUE(PrepareBuffered(request, block));
  const SCSI_PASS_THROUGH& header = block.header;
  EXPECT_EQ(header.Length, sizeof(SCSI_PASS_THROUGH));
  EXPECT_EQ(header.PathId, 1);
  EXPECT_EQ(header.TargetId, 1);
  EXPECT_EQ(header.Lun, 0);
  EXPECT_EQ(header.CdbLength, 6);
  EXPECT_EQ(header.SenseInfoLength, 24);
  EXPECT_EQ(header.DataIn, SCSI_IOCTL_DATA_IN);
  EXPECT_EQ(header.DataTransferLength, 192u);
  EXPECT_EQ(header.TimeOutValue, 15u);
  // The sense area right after the header, the data area after the sense.
  EXPECT_EQ(header.SenseInfoOffset, sizeof(SCSI_PASS_THROUGH));
  EXPECT_EQ(header.DataBufferOffset, sizeof(SCSI_PASS_THROUGH) + 32);
  EXPECT_EQ(sizeof block.data, 512u);
  EXPECT_EQ(0, std::memcmp(header.Cdb, cdb.data(), cdb.size()));
}

TEST(ScsiRequestBlocks, BufferedDataLargerThanTheBlockIsRefused) {
  const std::array<std::uint8_t, 6> cdb = {0x12, 0, 0, 0, 0, 0};
  std::array<std::uint8_t, 513> data{};
  BufferedPassThrough block{};
  EXPECT_FALSE(PrepareBuffered({cdb, ScsiDataDirection::kFromDevice, data, 15}, block));
}

TEST(ScsiRequestBlocks, VendorCommandsGoDirectFromTheCallersBuffer) {
  // Send: E2 with the command's length in CDB bytes 7 and 8.
  const std::array<std::uint8_t, 12> send_cdb = {0xE2, 0, 0, 0, 0, 0, 0, 0x00, 0x07, 0, 0, 0};
  std::array<std::uint8_t, 1024> command{};
  const ScsiRequest send{send_cdb, ScsiDataDirection::kToDevice, std::span(command).first(7), 65};
  DirectPassThrough block{};
  PrepareDirect(send, block);
  // Header, 4-byte filler, sense area (80 bytes in a 32-bit process; a
  // 64-bit one pads the block to a multiple of 8).
  EXPECT_EQ(offsetof(DirectPassThrough, sense), sizeof(SCSI_PASS_THROUGH_DIRECT) + 4);
  EXPECT_GE(sizeof block, sizeof(SCSI_PASS_THROUGH_DIRECT) + 4 + 32);
  EXPECT_EQ(block.header.Length, sizeof(SCSI_PASS_THROUGH_DIRECT));
  EXPECT_EQ(block.header.PathId, 0);
  EXPECT_EQ(block.header.TargetId, 1);
  EXPECT_EQ(block.header.Lun, 0);
  EXPECT_EQ(block.header.CdbLength, 12);
  EXPECT_EQ(block.header.SenseInfoLength, 24);
  EXPECT_EQ(block.header.DataIn, SCSI_IOCTL_DATA_OUT);
  EXPECT_EQ(block.header.DataTransferLength, 7u);
  EXPECT_EQ(block.header.TimeOutValue, 65u);
  EXPECT_EQ(block.header.DataBuffer, command.data());
  EXPECT_EQ(block.header.SenseInfoOffset, sizeof(SCSI_PASS_THROUGH_DIRECT) + 4);
  EXPECT_EQ(0, std::memcmp(block.header.Cdb, send_cdb.data(), send_cdb.size()));

  // Receive: E1 into a 1024-byte buffer.
  const std::array<std::uint8_t, 12> receive_cdb = {0xE1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::array<std::uint8_t, 1024> received{};
  PrepareDirect({receive_cdb, ScsiDataDirection::kFromDevice, received, 65}, block);
  EXPECT_EQ(block.header.DataIn, SCSI_IOCTL_DATA_IN);
  EXPECT_EQ(block.header.DataTransferLength, 1024u);
  EXPECT_EQ(block.header.DataBuffer, received.data());
  EXPECT_EQ(block.header.Cdb[0], 0xE1);
}

}  // namespace
}  // namespace Zerapet::Platform
