#include "probes/file_version.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/pe_image_writer.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::System {
namespace {

using Platform::BuildPeImage;
using Platform::PeImageOptions;
using Platform::PeVersionResource;

std::span<const std::uint8_t> Bytes(const std::string& image) {
  return {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()};
}

PeVersionResource Version(std::uint16_t name_id, std::uint16_t language, std::uint32_t ms,
                          std::uint32_t ls) {
  return {name_id, language, ms, ls, ms + 1, ls + 1};
}

std::string Image(std::vector<PeVersionResource> versions, bool plus = false) {
  PeImageOptions options;
  options.pe32_plus = plus;
  options.versions = std::move(versions);
  return BuildPeImage(options);
}

void PutU32(std::string& image, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) image[offset + i] = static_cast<char>(value >> (8 * i));
}

std::uint32_t U32At(const std::string& image, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(image[offset + i])) << (8 * i);
  }
  return value;
}

TEST(FileVersionTest, ReadsPe32AndPe32Plus) {
  for (const bool plus : {false, true}) {
    const std::string image = Image({Version(1, 0x0409, 0x00060001, 0x1DB1446A)}, plus);
    FixedFileVersion version;
    ASSERT_TRUE(ReadFixedFileVersion(Bytes(image), version)) << plus;
    EXPECT_EQ(version.file_version_ms, 0x00060001u);
    EXPECT_EQ(version.file_version_ls, 0x1DB1446Au);
    EXPECT_EQ(version.product_version_ms, 0x00060002u);
    EXPECT_EQ(version.product_version_ls, 0x1DB1446Bu);
  }
}

struct ChoiceCase {
  std::string name;
  std::vector<PeVersionResource> versions;
  std::uint32_t expected_ms;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ResourceChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ResourceChoiceTest, ChoosesAsWindowsFindsTheResource) {
  const std::string image = Image(GetParam().versions);
  FixedFileVersion version;
  ASSERT_TRUE(ReadFixedFileVersion(Bytes(image), version));
  EXPECT_EQ(version.file_version_ms, GetParam().expected_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Resources, ResourceChoiceTest,
    testing::Values(
        ChoiceCase{"NeutralLanguageBeforeOthers",
                   {Version(1, 0x0804, 1, 0), Version(1, 0x0409, 2, 0), Version(1, 0, 3, 0)},
                   3},
        ChoiceCase{
            "FirstLanguageWithoutNeutral", {Version(1, 0x0804, 1, 0), Version(1, 0x0409, 2, 0)}, 1},
        ChoiceCase{"IdOneBeforeOthers", {Version(2, 0, 1, 0), Version(1, 0, 2, 0)}, 2},
        ChoiceCase{"FirstIdWithoutIdOne", {Version(5, 0, 1, 0), Version(3, 0, 2, 0)}, 1}),
    [](const testing::TestParamInfo<ChoiceCase>& param_info) { return param_info.param.name; });

TEST(FileVersionTest, ImageWithoutVersionResourceIsRejected) {
  FixedFileVersion version;
  EXPECT_FALSE(ReadFixedFileVersion(Bytes(Image({})), version));
}

TEST(FileVersionTest, EveryTruncationIsRejected) {
  const std::string image = Image({Version(1, 0, 0x00050001, 0)}, true);
  // The version data ends well before the section padding; cut anywhere
  // before its end and the file must be refused.
  FixedFileVersion version;
  std::size_t last_good = image.size();
  for (std::size_t size = image.size(); size-- > 0;) {
    if (ReadFixedFileVersion(Bytes(image).first(size), version)) {
      last_good = size;
    } else {
      break;
    }
  }
  for (std::size_t size = 0; size < last_good; ++size) {
    EXPECT_FALSE(ReadFixedFileVersion(Bytes(image).first(size), version)) << size;
  }
  EXPECT_GT(last_good, 0x200u);
}

struct DamageCase {
  std::string name;
  std::size_t offset;  // from the PE header, or absolute when pe_relative is false
  bool pe_relative;
  std::uint32_t value;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedImageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedImageTest, LyingFieldsAreRefusedWithoutReadingOutside) {
  std::string image = Image({Version(1, 0, 0x00060001, 0)});
  const auto& c = GetParam();
  const std::size_t offset = c.pe_relative ? U32At(image, 0x3C) + c.offset : c.offset;
  PutU32(image, offset, c.value);
  FixedFileVersion version;
  EXPECT_FALSE(ReadFixedFileVersion(Bytes(image), version));
}

// PE header at 0x80; optional header at +24; section header at +24+224;
// resources at file offset 0x200.
INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedImageTest,
    testing::Values(DamageCase{"DosSignature", 0, false, 0x5A4E},
                    DamageCase{"PeOffsetPastEnd", 0x3C, false, 0xFFFFFFF0},
                    DamageCase{"PeSignature", 0, true, 0x00004551},
                    DamageCase{"OptionalMagic", 24, true, 0x10C},
                    DamageCase{"OptionalSizeTooSmall", 20, true, 0xFFFF0001},
                    DamageCase{"OptionalSizePastEnd", 20, true, 0x2102FFFF},
                    DamageCase{"DirectoryCountTooSmall", 24 + 92, true, 2},
                    DamageCase{"ResourceRvaOutsideSections", 24 + 96 + 16, true, 0x7000},
                    DamageCase{"SectionRawOffsetPastEnd", 24 + 224 + 20, true, 0x7FFFFFF0},
                    DamageCase{"SectionRawSizeTooSmall", 24 + 224 + 16, true, 0x10},
                    DamageCase{"TypeDirectoryCountsPastEnd", 0x200 + 12, false, 0xFFFF0000},
                    DamageCase{"TypeEntryPointsPastEnd", 0x200 + 20, false, 0xFFFFFFF0},
                    DamageCase{"TypeEntryPointsToData", 0x200 + 20, false, 0x00000018}),
    [](const testing::TestParamInfo<DamageCase>& param_info) { return param_info.param.name; });

TEST(FileVersionTest, DataEntryPointingOutsideTheFileIsRefused) {
  std::string image = Image({Version(1, 0, 0x00060001, 0)});
  // Root (24) + type directory (24) + one language directory (24), then the
  // data entry: its RVA, then its size.
  const std::size_t data_entry = 0x200 + 72;
  FixedFileVersion version;
  ASSERT_TRUE(ReadFixedFileVersion(Bytes(image), version));
  std::string huge = image;
  PutU32(huge, data_entry + 4, 0xFFFFFFFF);
  EXPECT_FALSE(ReadFixedFileVersion(Bytes(huge), version));
  std::string far = image;
  PutU32(far, data_entry, 0xFFFFFF00);
  EXPECT_FALSE(ReadFixedFileVersion(Bytes(far), version));
}

TEST(FileVersionTest, VersionBlockMustCarryTheKeyAndTheSignature) {
  const std::string image = Image({Version(1, 0, 0x00060001, 0)});
  const std::size_t data_entry = 0x200 + 72;
  const std::size_t block = 0x200 + (U32At(image, data_entry) - 0x1000);
  FixedFileVersion version;
  std::string wrong_key = image;
  wrong_key[block + 6] = 'W';
  EXPECT_FALSE(ReadFixedFileVersion(Bytes(wrong_key), version));
  std::string wrong_signature = image;
  PutU32(wrong_signature, block + 40, 0xFEEF04BC);
  EXPECT_FALSE(ReadFixedFileVersion(Bytes(wrong_signature), version));
  std::string short_value = image;
  short_value[block + 2] = 20;  // wValueLength below the fixed information's size
  EXPECT_FALSE(ReadFixedFileVersion(Bytes(short_value), version));
  std::string short_block = image;
  short_block[block] = 60;  // wLength ends inside the fixed information
  short_block[block + 1] = 0;
  EXPECT_FALSE(ReadFixedFileVersion(Bytes(short_block), version));
}

TEST(FileVersionTest, ReadsAFileAndRefusesMissingOrForeignFiles) {
  Testing::TempDir dir;
  Testing::WriteFile(dir / "kernel32.dll", Image({Version(1, 0x0409, 0x000A0000, 0x4A5B0DF2)}));
  Testing::WriteFile(dir / "notes.txt", "MZ but nothing else");
  FixedFileVersion version;
  ASSERT_TRUE(GetFixedFileVersion(dir / "kernel32.dll", version));
  EXPECT_EQ(version.file_version_ms, 0x000A0000u);
  EXPECT_EQ(version.file_version_ls, 0x4A5B0DF2u);
  EXPECT_FALSE(GetFixedFileVersion(dir / "notes.txt", version));
  EXPECT_FALSE(GetFixedFileVersion(dir / "missing.dll", version));
  EXPECT_FALSE(GetFixedFileVersion(dir.path(), version));
}

}  // namespace
}  // namespace Zerapet::System
