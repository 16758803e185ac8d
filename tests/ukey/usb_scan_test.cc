// The USB scan over simulated USB trees: what counts as attached, in which
// order, and what a broken or changing tree does to the answer.
#include "ukey/usb_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/devices/usb_tree.h"
#include "tests/support/usb_test_bed.h"

namespace Zerapet::Testing {
namespace {

using UKey::ListConnectedUsbIds;
using UKey::MakeUsbId;
using UKey::UsbId;

constexpr UsbId kFirstKey = MakeUsbId(0x096e, 0x0a12);
constexpr UsbId kSecondKey = MakeUsbId(0x1ea8, 0xc001);
constexpr UsbId kMouse = MakeUsbId(0x046d, 0xc52b);

class UsbScanTest : public ::testing::Test {
 protected:
  std::unique_ptr<UsbTestBed> bed_ = std::make_unique<UsbTestBed>();
};

TEST_F(UsbScanTest, NoControllersAndBareControllersFindNothing) {
  EXPECT_TRUE(ListConnectedUsbIds().empty());
  bed_->AddController(1);
  bed_->AddController(2);
  EXPECT_TRUE(ListConnectedUsbIds().empty());  // root hubs are hubs, not devices
  const UsbId none[] = {kFirstKey};
  EXPECT_FALSE(UKey::IsAnyUsbIdConnected(none));
  EXPECT_FALSE(UKey::IsUsbIdConnected(MakeUsbId(0x1d6b, 0x0002)));
}

// Hubs are walked, not listed; devices come by controller, then port, depth
// first; a key attached twice is listed twice.
TEST_F(UsbScanTest, KeysBehindHubsAmongOtherDevicesInWalkOrder) {
  const auto root1 = bed_->AddController(1);
  const auto root2 = bed_->AddController(2);
  bed_->AddDevice(root2, 1, 0x1ea8, 0xc001);
  const auto hub = bed_->AddHub(root1, 3);
  const auto inner_hub = bed_->AddHub(hub, 2);
  bed_->AddDevice(inner_hub, 4, 0x096e, 0x0a12);
  bed_->AddDevice(hub, 1, 0x046d, 0xc52b);
  bed_->AddDevice(root1, 1, 0x096e, 0x0a12);
  bed_->AddDevice(hub, 10, 0x0781, 0x5567);  // port 10 after port 2

  EXPECT_EQ(ListConnectedUsbIds(), (std::vector<UsbId>{kFirstKey, kMouse, kFirstKey,
                                                       MakeUsbId(0x0781, 0x5567), kSecondKey}));
  EXPECT_TRUE(UKey::IsUsbIdConnected(kSecondKey));
  EXPECT_FALSE(UKey::IsUsbIdConnected(MakeUsbId(0x05e3, 0x0610)));  // the hubs themselves
  const UsbId any[] = {MakeUsbId(1, 2), kMouse};
  EXPECT_TRUE(UKey::IsAnyUsbIdConnected(any));
  EXPECT_FALSE(UKey::IsAnyUsbIdConnected({}));

  const auto tree = Platform::ReadUsbTree();
  ASSERT_EQ(tree.size(), 2U);
  EXPECT_EQ(tree[0].controller, "0000:00:11.0");
  EXPECT_EQ(tree[0].root_hub.name, "usb1");
  ASSERT_EQ(tree[0].root_hub.children.size(), 2U);
  EXPECT_EQ(tree[0].root_hub.children[1].name, "1-3");
  EXPECT_TRUE(tree[0].root_hub.children[1].is_hub);
  EXPECT_EQ(tree[0].root_hub.children[1].children[1].children[0].name, "1-3.2.4");
}

TEST_F(UsbScanTest, KeysComeAndGoBetweenScans) {
  const auto root = bed_->AddController(1);
  const auto key = bed_->AddDevice(root, 2, 0x096e, 0x0a12);
  EXPECT_TRUE(UKey::IsUsbIdConnected(kFirstKey));
  bed_->Remove(key);
  EXPECT_FALSE(UKey::IsUsbIdConnected(kFirstKey));
  bed_->AddDevice(root, 2, 0x1ea8, 0xc001);
  EXPECT_EQ(ListConnectedUsbIds(), std::vector<UsbId>{kSecondKey});
}

// A controller reached under two names is walked once per scan.
TEST_F(UsbScanTest, ARootHubListedTwiceIsWalkedOnce) {
  const auto root = bed_->AddController(1);
  bed_->AddDevice(root, 1, 0x096e, 0x0a12);
  const std::filesystem::path listing =
      std::filesystem::path(bed_->SysFolder()) / "bus/usb/devices";
  std::filesystem::create_symlink(std::filesystem::read_symlink(listing / "usb1"),
                                  listing / "usb7");
  EXPECT_EQ(ListConnectedUsbIds(), std::vector<UsbId>{kFirstKey});
  EXPECT_EQ(Platform::ReadUsbTree().size(), 1U);
}

// A device in an unusual state (not authorised, suspended, no descriptor
// file) is still attached and counts.
TEST_F(UsbScanTest, DevicesInUnusualStatesStillCount) {
  const auto root = bed_->AddController(1);
  bed_->AddDevice(root, 1,
                  {.vendor = 0x096e,
                   .product = 0x0a12,
                   .attributes = {{"authorized", "0"}, {"bConfigurationValue", ""}}});
  bed_->AddDevice(root, 2, {.vendor = 0x1ea8, .product = 0xc001, .descriptor = false});
  EXPECT_EQ(ListConnectedUsbIds(), (std::vector<UsbId>{kFirstKey, kSecondKey}));
}

// Attribute files that are missing or hold garbage: the device is left
// out, its neighbours still count, nothing breaks.
struct BadAttributes {
  const char* name;
  std::vector<std::pair<std::string, std::string>> attributes;
  bool counts;
  UsbId id;
};

void PrintTo(const BadAttributes& value, std::ostream* out) { *out << value.name; }

class BadAttributeTest : public UsbScanTest, public ::testing::WithParamInterface<BadAttributes> {};

TEST_P(BadAttributeTest, OnlyReadableIdentifiersCount) {
  const auto root = bed_->AddController(1);
  bed_->AddDevice(root, 1, 0x046d, 0xc52b);
  bed_->AddDevice(root, 2,
                  {.vendor = 0x096e,
                   .product = 0x0a12,
                   .descriptor = false,
                   .attributes = GetParam().attributes});
  bed_->AddDevice(root, 3, 0x1ea8, 0xc001);
  std::vector<UsbId> expected = {kMouse};
  if (GetParam().counts) expected.push_back(GetParam().id);
  expected.push_back(kSecondKey);
  EXPECT_EQ(ListConnectedUsbIds(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadAttributeTest,
    ::testing::Values(
        BadAttributes{"EmptyVendor", {{"idVendor", ""}}, false, 0},
        BadAttributes{"GarbageProduct", {{"idProduct", "zz12"}}, false, 0},
        BadAttributes{"VendorOutOfRange", {{"idVendor", "1096e"}}, false, 0},
        BadAttributes{"NegativeVendor", {{"idVendor", "-96e"}}, false, 0},
        BadAttributes{"LongGarbage", {{"idVendor", std::string(5000, '7')}}, false, 0},
        BadAttributes{
            "ShortAndUpperCase", {{"idVendor", "96E"}, {"idProduct", "A12"}}, true, kFirstKey},
        BadAttributes{"GarbageClass", {{"bDeviceClass", "hub"}}, true, kFirstKey},
        BadAttributes{
            "BadDescriptorFallsBackToText", {{"descriptors", "garbage"}}, true, kFirstKey}),
    [](const auto& test) { return std::string(test.param.name); });

// A descriptor that says "hub" makes the device a hub (walked, not
// listed); a short descriptor is not trusted.
TEST_F(UsbScanTest, TheDescriptorDecidesOverTheTextAttributes) {
  const auto root = bed_->AddController(1);
  bed_->AddDevice(root, 1,
                  {.vendor = 0x096e,
                   .product = 0x0a12,
                   .attributes = {{"idVendor", "ffff"}, {"idProduct", "ffff"}}});
  EXPECT_EQ(ListConnectedUsbIds(), std::vector<UsbId>{kFirstKey});
}

// Folders that look like devices but are not, and a device that vanished
// leaving an empty folder behind, are passed over.
TEST_F(UsbScanTest, StrayAndVanishedEntriesArePassedOver) {
  const auto root = bed_->AddController(1);
  bed_->AddDevice(root, 1, 0x096e, 0x0a12);
  const std::filesystem::path folder =
      std::filesystem::path(bed_->SysFolder()) / "devices/0000:00:11.0/usb1";
  std::filesystem::create_directories(folder / "1-2");                // vanished: no attributes
  std::filesystem::create_directories(folder / "1-0");                // port 0 does not exist
  std::filesystem::create_directories(folder / "1-x");                // not a port
  std::filesystem::create_directories(folder / "1-1:1.0");            // an interface
  std::filesystem::create_directory_symlink(folder, folder / "1-3");  // a loop
  EXPECT_EQ(ListConnectedUsbIds(), std::vector<UsbId>{kFirstKey});
}

// Hubs chained deeper than USB allows are not followed for ever.
TEST_F(UsbScanTest, AnImpossiblyDeepChainEnds) {
  std::string hub = bed_->AddController(1);
  for (int depth = 0; depth < 12; ++depth) hub = bed_->AddHub(hub, 1);
  bed_->AddDevice(hub, 2, 0x096e, 0x0a12);
  EXPECT_TRUE(ListConnectedUsbIds().empty());
}

}  // namespace
}  // namespace Zerapet::Testing
