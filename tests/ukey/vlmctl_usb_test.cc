// vlmctl usb list over a simulated USB tree: the tree as the key scan walks
// it.
#include <gtest/gtest.h>

#include "tests/support/run_process.h"
#include "tests/support/usb_test_bed.h"

namespace Zerapet::Testing {
namespace {

TEST(VlmctlUsbTest, ListsTheTreeWithIdentifiers) {
  UsbTestBed bed;
  EXPECT_EQ(RunProcess(VLMCTL_PROGRAM, {"usb", "list"}).out, "no USB host controllers\n");
  const auto root = bed.AddController(1);
  const auto hub = bed.AddHub(root, 2);
  bed.AddDevice(hub, 1, 0x096e, 0x0a12);
  bed.AddDevice(
      root, 1,
      {.vendor = 1, .product = 2, .descriptor = false, .attributes = {{"idVendor", "garbage"}}});
  bed.AddController(2);
  const auto result = RunProcess(VLMCTL_PROGRAM, {"usb", "list"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "usb1 1d6b:0002 hub (controller 0000:00:11.0)\n"
            "  1-1 ????:????\n"
            "  1-2 05e3:0610 hub\n"
            "    1-2.1 096e:0a12\n"
            "usb2 1d6b:0002 hub (controller 0000:00:12.0)\n");
  EXPECT_EQ(RunProcess(VLMCTL_PROGRAM, {"usb", "tree"}).exit_code, 2);
}

}  // namespace
}  // namespace Zerapet::Testing
