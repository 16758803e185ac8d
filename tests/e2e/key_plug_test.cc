// USB keys plugged into and pulled out of a simulated USB tree while the real window shows
// the check list: the program's udev monitor, the key-presence re-check and the page's
// onKeyPlugged and onKeyUnplugged, with the first-generation key's certificate read through
// QZFORVLMRBK from a SoftHSM token. The test program and so the assistant (through
// WebKitWebDriver) run under the umockdev preload.
#include <cstdlib>
#include <string>

#include "tests/e2e/fixture.h"
#include "tests/qzforvlmrbk/softhsm_tokens.h"
#include "tests/support/usb_test_bed.h"

namespace Zerapet::Testing {
namespace {

// The demo document's first-generation key ("096e0201|096e0304").
constexpr std::uint16_t kKeyVendor = 0x096e;
constexpr std::uint16_t kKeyProduct = 0x0304;

class KeyPlugTest : public AssistantTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AssistantTest::SetUp());
    // The program inherits the token store and the stand-in of the vendor's module.
    ASSERT_TRUE(tokens_.AddToken("key")) << tokens_.error();
    ASSERT_TRUE(tokens_.AddCertificate("key", MakeCertificate("20401231160000Z")))
        << tokens_.error();
    setenv("VLM_PKCS11_MODULE", QZ_VENDOR_MODULE_FILE, 1);
    setenv("TZ", "CST-8", 1);  // China's time: the certificate ends on New Year's Day
  }
  void TearDown() override {
    AssistantTest::TearDown();
    unsetenv("VLM_PKCS11_MODULE");
    unsetenv("TZ");
  }

  std::string KeyRowsShown() {
    const Json shown =
        Run("return jQuery('#item_2:visible, #item_3:visible, #item_4:visible')"
            ".map(function () { return this.id; }).get().join(' ');");
    return shown.is_string() ? shown.get<std::string>() : "";
  }

  UsbTestBed bed_;
  std::string root_hub_ = bed_.AddController(1);
  SoftHsmTokens tokens_;
};

TEST_F(KeyPlugTest, PluggingSwitchesThePageToTheKeyAndPullingItOutIsTold) {
  ASSERT_NO_FATAL_FAILURE(PresetOtherUser());
  ASSERT_NO_FATAL_FAILURE(StartSession());
  ASSERT_TRUE(WaitForCheckEnd()) << "status: " << TextOf("status_check");
  EXPECT_EQ(KeyRowsShown(), "");
  // The monitor is receiving once the page has loaded (the watcher starts before the window).
  Run("window.__keyCalls = []; var plugged = onKeyPlugged, unplugged = onKeyUnplugged;"
      "onKeyPlugged = function (type) { __keyCalls.push('plugged ' + type); plugged(type); };"
      "onKeyUnplugged = function () { __keyCalls.push('unplugged'); unplugged(); };");

  const auto key = bed_.AddDevice(root_hub_, 2, kKeyVendor, kKeyProduct);
  ASSERT_TRUE(WaitFor("return window.__keyCalls.length > 0;")) << "no onKeyPlugged";
  // The page switched to the key's rows and checked them; the certificate row tells the
  // expiry read from the token.
  ASSERT_TRUE(WaitForCheckEnd()) << "status: " << TextOf("status_check");
  ASSERT_TRUE(WaitFor("return jQuery('#item_4 .span2').text() !== '未检测';"));
  EXPECT_EQ(KeyRowsShown(), "item_2 item_4");
  EXPECT_EQ(StateOf("item_4"), "未过期");
  EXPECT_EQ(Run("return callc('get_qz_endtime');"), "2041-01-01 00:00ok");
  EXPECT_EQ(Setting("KeyType"), "REG_SZ    wdc_key");
  LetQuietPeriodPass();
  EXPECT_EQ(Run("return window.__keyCalls;"), Json::array({"plugged wdc_key"}));

  bed_.Remove(key);
  ASSERT_TRUE(WaitFor("return window.__keyCalls.length > 1;")) << "no onKeyUnplugged";
  ASSERT_TRUE(WaitFor("return jQuery('#xdao').is(':visible');"));
  LetQuietPeriodPass();
  EXPECT_EQ(Run("return window.__keyCalls;"), Json::array({"plugged wdc_key", "unplugged"}));
}

}  // namespace
}  // namespace Zerapet::Testing
