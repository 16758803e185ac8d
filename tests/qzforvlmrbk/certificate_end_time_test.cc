// The end time of a certificate, from its DER bytes to the text reported.
#include "qzforvlmrbk/certificate_end_time.h"

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "tests/qzforvlmrbk/softhsm_tokens.h"

namespace Zerapet::TokenState {
namespace {

// A view of the string's own memory, without a copy, so `text` must outlive the span.
std::span<const unsigned char> Bytes(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// UTCTime up to 2049, GeneralizedTime after; leap days; the far end of the range.
TEST(CertificateEndTime, NotAfterInUtc) {
  struct Case {
    const char* not_after;
    std::int64_t seconds;
    const char* text;
  };
  // The text drops the seconds that the number keeps: 951827459 is 12:30:59 and reads 12:30. The
  // rows for 2049 and 2050 lie one second apart, on either side of the change of encoding.
  const Case cases[] = {
      {"20251231160000Z", 1767196800, "2025-12-31 16:00"},
      {"19700101000000Z", 0, "1970-01-01 00:00"},
      {"20000229123059Z", 951827459, "2000-02-29 12:30"},
      {"20491231235959Z", 2524607999, "2049-12-31 23:59"},
      {"20500101000000Z", 2524608000, "2050-01-01 00:00"},
      {"21000301000000Z", 4107542400, "2100-03-01 00:00"},
      {"99991231235959Z", 253402300799, "9999-12-31 23:59"},
  };
  // The expected texts are in UTC, while CertificateEndText follows the local time zone.
  setenv("TZ", "UTC0", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.not_after);
    const std::string der = Testing::MakeCertificate(c.not_after);
    EXPECT_EQ(CertificateNotAfter(Bytes(der)), c.seconds);
    EXPECT_EQ(CertificateEndText(Bytes(der)), c.text);
  }
  // Later tests in this process must not inherit the zone. The checks above are EXPECTs, so a
  // failed one does not skip this line.
  unsetenv("TZ");
}

TEST(CertificateEndTime, BytesThatAreNoCertificate) {
  const std::string der = Testing::MakeCertificate("20251231160000Z");
  // The last row is a DER sequence header that announces 0xffff content bytes with none behind it;
  // a reader that believed the length would run past the end.
  const std::string cases[] = {
      "",
      "not a certificate",
      der.substr(0, der.size() / 2),
      der.substr(1),
      std::string("\x30\x82\xff\xff", 4),
  };
  for (const std::string& bytes : cases) {
    EXPECT_EQ(CertificateNotAfter(Bytes(bytes)), std::nullopt);
    EXPECT_EQ(CertificateEndText(Bytes(bytes)), std::nullopt);
  }
}

TEST(CertificateEndTime, FormatPadsEverythingButTheYear) {
  EXPECT_EQ(FormatEndTime({2026, 1, 2, 3, 4, 5}), "2026-01-02 03:04");
  EXPECT_EQ(FormatEndTime({999, 12, 31, 23, 59, 59}), "999-12-31 23:59");
}

}  // namespace
}  // namespace Zerapet::TokenState
