#include "common/error_codes.h"

#include <gtest/gtest.h>

namespace Zerapet {
namespace {

TEST(HResultFromWin32Test, CombinesLowBitsOfPositiveErrors) {
  struct Case {
    std::uint32_t error;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0, 0},                      // success stays success
      {2, 0x80070002u},            // ERROR_FILE_NOT_FOUND
      {234, 0x800700EAu},          // ERROR_MORE_DATA
      {0x12345, 0x80072345u},      // only the low 16 bits are kept
      {0x80004005u, 0x80004005u},  // already an HRESULT: unchanged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(HResultFromWin32(c.error)), c.expected) << c.error;
  }
  EXPECT_EQ(HResultFromWin32(Win32Error::kAccessDenied), hresult::kAccessDenied);
  EXPECT_TRUE(Failed(hresult::kEndOfFile));
  EXPECT_TRUE(Succeeded(hresult::kFalse));
}

}  // namespace
}  // namespace Zerapet
