// The key adapters on simulated USB trees: which identifiers they learn,
// when they count as plugged, and how they hold the key maker's library.
#include "ukey/key_adapters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utf.h"
#include "tests/support/usb_test_bed.h"

namespace Zerapet::Testing {
namespace {

using UKey::KeyAdapterMap;
using UKey::KeyAdapters;
using UKey::MakeUsbId;
using UKey::UsbId;

// What the map holds and each adapter's identifiers, by type.
std::vector<std::pair<std::string, std::vector<UsbId>>> Snapshot(KeyAdapters& adapters) {
  // Types and identifiers are copied out inside the callback, so the tests compare plain values
  // after Use has returned. Entries keep the map's order, which the expected lists depend on.
  return adapters.Use([](const KeyAdapterMap& by_type) {
    std::vector<std::pair<std::string, std::vector<UsbId>>> snapshot;
    for (const auto& [type, adapter] : by_type) snapshot.emplace_back(type, adapter->device_ids());
    return snapshot;
  });
}

std::int32_t Detect(KeyAdapters& adapters, std::string_view type) {
  return adapters.Use(
      [&](const KeyAdapterMap& by_type) { return by_type.at(std::string(type))->Detect(); });
}

class KeyAdaptersTest : public ::testing::Test {
 protected:
  UsbTestBed bed_;
  // Initialized by a call on bed_, so it must stay declared after it.
  std::string root_ = bed_.AddController(1);
  KeyAdapters adapters_;
};

TEST_F(KeyAdaptersTest, TwoAdaptersInByteOrderWithoutIdentifiersUntilConfigured) {
  bed_.AddDevice(root_, 1, 0x096e, 0x0001);
  // 'Y' (0x59) sorts before 'k' (0x6B), so wdc_Yjkey comes first. Later tests reach wdc_key with
  // back() and depend on this.
  EXPECT_EQ(Snapshot(adapters_), (std::vector<std::pair<std::string, std::vector<UsbId>>>{
                                     {"wdc_Yjkey", {}}, {"wdc_key", {}}}));
  // Nothing configured: nothing is plugged, whatever is attached.
  EXPECT_EQ(Detect(adapters_, "wdc_key"), 0);
  EXPECT_EQ(Detect(adapters_, "wdc_Yjkey"), 0);
}

TEST_F(KeyAdaptersTest, KeyIdentifiersGoToTheAdapterOfTheirTypeOnly) {
  adapters_.AddKeyIds("wdc_key", "12|5678,9abc");
  // No adapter has this type, so the identifiers are dropped and the map gains no entry.
  adapters_.AddKeyIds("wdc_third", "12|5678,9abc");
  adapters_.AddKeyIds("WDC_KEY", "77");  // types are matched exactly
  // Separators alone give no identifiers, not a zero for each empty piece.
  adapters_.AddKeyIds("wdc_Yjkey", ",|");
  EXPECT_EQ(Snapshot(adapters_), (std::vector<std::pair<std::string, std::vector<UsbId>>>{
                                     {"wdc_Yjkey", {}}, {"wdc_key", {0x12, 0x5678, 0x9ABC}}}));
}

TEST_F(KeyAdaptersTest, ASecondGenerationKeyIsPluggedWhileItsIdentifierIsAttached) {
  // The vendor fills the upper 16 bits and the product the lower 16: 96e0001 is 0x096E0001, which
  // matches the key added below with vendor 0x096e and product 0x0001.
  adapters_.AddKeyIds("wdc_Yjkey", "96e0001");
  EXPECT_EQ(Detect(adapters_, "wdc_Yjkey"), 0);
  // The key sits behind a hub, so detection has to look deeper than the controller's own ports.
  const auto hub = bed_.AddHub(root_, 2);
  const auto key = bed_.AddDevice(hub, 3, 0x096e, 0x0001);
  EXPECT_EQ(Detect(adapters_, "wdc_Yjkey"), 1);
  EXPECT_EQ(adapters_.Use([](const KeyAdapterMap& m) { return m.at("wdc_Yjkey")->IsPlugged(); }),
            1);
  EXPECT_EQ(Detect(adapters_, "wdc_key"), 0);
  bed_.Remove(key);
  EXPECT_EQ(Detect(adapters_, "wdc_Yjkey"), 0);
  EXPECT_EQ(adapters_.Use([](const KeyAdapterMap& m) { return m.at("wdc_Yjkey")->IsPlugged(); }),
            0);
}

TEST_F(KeyAdaptersTest, IdentifiersAccumulateOverConfigurationsAndDetectionStaysTheSame) {
  bed_.AddDevice(root_, 1, 0x096e, 0x0304);
  for (int load = 0; load < 2; ++load) adapters_.AddKeyIds("wdc_key", "096e0201|096e0304");
  // The second load appends both identifiers again, and duplicates are kept. Detection still
  // answers 1, not a count of the two entries equal to 0x096E0304.
  EXPECT_EQ(Snapshot(adapters_).back().second,
            (std::vector<UsbId>{0x096e0201, 0x096e0304, 0x096e0201, 0x096e0304}));
  EXPECT_EQ(Detect(adapters_, "wdc_key"), 1);
}

// Garbage in a configuration's key list still gives identifiers the way the
// page's own lists are read, and never a crash.
TEST_F(KeyAdaptersTest, GarbageKeyListsAreReadAsHexadecimalPrefixes) {
  // Each piece is read up to its first character that is not hexadecimal. "zz" and the Chinese
  // character have no digits and give 0, the nine digits overflow 32 bits and stop at 0xFFFFFFFF,
  // -1 wraps to the same value, and "0x1g" ends at the g and gives 1.
  adapters_.AddKeyIds("wdc_key", "zz|123456789|-1|0x1g|\xE6\x96\x87");
  EXPECT_EQ(Snapshot(adapters_).back().second,
            (std::vector<UsbId>{0, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0}));
}

// The maker's SDK: remembered only when it loads; the library is held only
// between Reload and Unload.
TEST(KeyAdapterLibraryTest, TheSdkPathIsRememberedOnlyWhenItLoads) {
  UKey::WDCKey adapter;
  EXPECT_EQ(adapter.Load(u"WDC_BH_SDK_missing.dll"), 1);
  EXPECT_EQ(adapter.library_path(), u"");
  // The failed Load kept no path, so Reload has nothing to open and fails too.
  EXPECT_EQ(adapter.Reload(), 1);
  EXPECT_FALSE(adapter.library_loaded());

  const std::u16string sdk = Utf8ToUtf16(WDC_SDK_STUB_LIBRARY);
  EXPECT_EQ(adapter.Load(sdk), 0);
  EXPECT_EQ(adapter.library_path(), sdk);
  EXPECT_EQ(adapter.Load(u"anything else"), 0);  // loaded: the path is not looked at
  EXPECT_EQ(adapter.library_path(), sdk);
  EXPECT_EQ(adapter.Unload(), 0);
  EXPECT_FALSE(adapter.library_loaded());
  // Unload lets go of the library but keeps the path, so Reload succeeds without being given the
  // name again.
  EXPECT_EQ(adapter.Reload(), 0);
  EXPECT_TRUE(adapter.library_loaded());
  EXPECT_EQ(adapter.Unload(), 0);
  EXPECT_EQ(adapter.Unload(), 0);
}

TEST(KeyAdapterLibraryTest, StartUpBindingLeavesNoLibraryLoaded) {
  KeyAdapters absent;
  absent.BindLibraries(u"WDC_BH_SDK_missing.dll");
  KeyAdapters present;
  present.BindLibraries(Utf8ToUtf16(WDC_SDK_STUB_LIBRARY));
  const auto library_paths = [](KeyAdapters& adapters) {
    return adapters.Use([](const KeyAdapterMap& by_type) {
      std::vector<std::u16string> paths;
      for (const auto& [type, adapter] : by_type) {
        EXPECT_FALSE(adapter->library_loaded()) << type;
        paths.push_back(adapter->library_path());
      }
      return paths;
    });
  };
  EXPECT_EQ(library_paths(absent), (std::vector<std::u16string>{u"", u""}));
  // wdc_key alone takes the SDK path; wdc_Yjkey, the first entry, stays empty even when the
  // library loads.
  EXPECT_EQ(library_paths(present),
            (std::vector<std::u16string>{u"", Utf8ToUtf16(WDC_SDK_STUB_LIBRARY)}));
}

TEST(WdcKeyTest, OnlyTheMakersNameHasAValue) {
  UKey::WDCKey adapter;
  UKey::KeyText text;
  // The filler shows what a query writes: any x left in the view would fail the comparison with
  // the name.
  text.fill(u'x');
  EXPECT_EQ(adapter.GetVendorName(text), 0);
  EXPECT_EQ(UKey::KeyTextView(text), u"文鼎创");
  text.fill(u'x');
  // 7 is neither 0 nor 1, so a query that wrote a yes or no despite failing would be noticed.
  std::int32_t answer = 7;
  EXPECT_EQ(adapter.GetCertSerial(text), 1);
  EXPECT_EQ(text[0], u'x');  // nothing written
  for (auto query : {&UKey::UKey::IsCertRegistered, &UKey::UKey::IsCertExpired,
                     &UKey::UKey::IsKeyLocked, &UKey::UKey::IsCertServiceEnabled}) {
    EXPECT_EQ((adapter.*query)(answer), 1);
    EXPECT_EQ(answer, 7);
  }
  // Beginning a query succeeds, but there is no entry to select, not even index 0.
  EXPECT_EQ(adapter.BeginQuery(), 0);
  EXPECT_EQ(adapter.SetQueryIndex(0), 1);
  EXPECT_EQ(adapter.EndQuery(), 1);
  EXPECT_EQ(adapter.ReservedQueryA(0, 0, 0), 1);
  EXPECT_EQ(adapter.ReservedQueryB(0), 1);
  EXPECT_EQ(adapter.ReservedQueryC(0), 1);
}

}  // namespace
}  // namespace Zerapet::Testing
