// The PRODUCT property of udev's USB events, as the watcher reads it.
#include "platform/devices/usb_product.h"

#include <gtest/gtest.h>

namespace Zerapet::Testing {
namespace {

// Runs a table of strings through ParseUsbProduct and compares each answer: vendor and product as
// hexadecimal numbers, or no value. A good row has one to four hex digits of either case in both
// fields; "96E/A12/0" gives 0x096e and 0x0a12, and what follows the second field does not change
// the answer.
TEST(UsbProductTest, VendorAndProductFromTheFirstTwoFields) {
  struct Case {
    // A view carries its length, so the row with an embedded NUL reaches the parser as all four
    // characters.
    std::string_view text;
    bool parsed;
    std::uint16_t vendor;
    std::uint16_t product;
  };
  const Case cases[] = {
      {"46d/c52b/1200", true, 0x046d, 0xc52b},
      {"96E/A12/0", true, 0x096e, 0x0a12},
      {"1d6b/2", true, 0x1d6b, 0x0002},  // no release
      {"ffff/ffff/ffff/ffff", true, 0xffff, 0xffff},
      {"0/0/", true, 0, 0},
      {"10000/1/0", false, 0, 0},  // five digits
      {"1/12345", false, 0, 0},
      {"/1/0", false, 0, 0},
      {"1//0", false, 0, 0},
      {"1", false, 0, 0},
      {"", false, 0, 0},
      {"g/1/0", false, 0, 0},
      {" 1/1/0", false, 0, 0},
      {"-1/1/0", false, 0, 0},
      {"0x1/1/0", false, 0, 0},
      {std::string_view("1\0/1", 4), false, 0, 0},
  };
  for (const auto& c : cases) {
    const auto ids = Platform::ParseUsbProduct(c.text);
    ASSERT_EQ(ids.has_value(), c.parsed) << c.text;
    // Rejected rows stop here: the zeros in their vendor and product columns are never compared.
    if (!ids) continue;
    EXPECT_EQ(ids->vendor, c.vendor) << c.text;
    EXPECT_EQ(ids->product, c.product) << c.text;
  }
}

}  // namespace
}  // namespace Zerapet::Testing
