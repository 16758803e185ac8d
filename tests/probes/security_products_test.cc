#include "probes/security_products.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/message_presenter.h"
#include "platform/wmi/wmi_repository.h"
#include "probes/com_class_registration.h"
#include "probes/easy_wmi_query.h"
#include "tests/probes/machine_fixture.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::System::Security {

void PrintTo(const AntiVirusProductInfo& p, std::ostream* os) {
  *os << "{" << p.enabled << " " << p.up_to_date << " " << Utf16ToUtf8(p.name) << " "
      << Utf16ToUtf8(p.company) << " " << Utf16ToUtf8(p.version) << "}";
}

}  // namespace Zerapet::System::Security

namespace Zerapet::System {
namespace {

namespace wmi = Platform::wmi;
using Security::AntiVirusProductInfo;
using Security::FirewallProductInfo;

constexpr char16_t kNewer[] = u"root\\SecurityCenter2";
constexpr char16_t kOlder[] = u"root\\SecurityCenter";

// Counts the boxes shown while it is installed, answering each with OK.
class BoxCounter final : public Platform::IMessagePresenter {
 public:
  int Show(const Platform::TaskDialogRequest& request) override {
    boxes.push_back(Utf16ToUtf8(request.title) + ": " + Utf16ToUtf8(request.text));
    return 1;
  }
  std::vector<std::string> boxes;
};

class ScopedBoxCounter {
 public:
  ScopedBoxCounter() : counter_(std::make_shared<BoxCounter>()) {
    Platform::SetMessagePresenter(counter_);
  }
  ~ScopedBoxCounter() { Platform::SetMessagePresenter(nullptr); }
  ScopedBoxCounter(const ScopedBoxCounter&) = delete;
  ScopedBoxCounter& operator=(const ScopedBoxCounter&) = delete;
  const std::vector<std::string>& boxes() const { return counter_->boxes; }

 private:
  std::shared_ptr<BoxCounter> counter_;
};

// Stores `json` as the instances of a class in the machine's repository.
void StoreClass(MachineFixture& machine, std::u16string_view name_space,
                std::u16string_view class_name, std::string_view json) {
  std::filesystem::path folder;
  ASSERT_EQ(wmi::OpenNamespace(machine.root(), name_space, folder), hresult::kOk);
  Testing::WriteFile(folder / (Utf16ToUtf8(class_name) + ".json"), json);
}

std::string Row(std::string_view properties) {
  return "{\"instances\": [" + std::string(properties) + "]}";
}

// ---------------------------------------------------------------------------
// Which namespaces each emulated Windows offers.

struct NamespaceCase {
  std::string profile;
  HResult antivirus;  // GetAntiVirusProducts' answer on the fresh machine
  std::vector<std::string> antivirus_names;
  bool older_namespace;  // root\SecurityCenter exists
};

void PrintTo(const NamespaceCase& c, std::ostream* os) { *os << c.profile; }

class SecurityCenterNamespaceTest : public testing::TestWithParam<NamespaceCase> {};

TEST_P(SecurityCenterNamespaceTest, OffersTheNamespacesOfItsWindows) {
  MachineFixture machine(GetParam().profile);
  ASSERT_TRUE(machine.ready());
  std::vector<AntiVirusProductInfo> antivirus{{true, true, u"stale", u"", u""}};
  EXPECT_EQ(Security::GetAntiVirusProducts(antivirus), GetParam().antivirus);
  std::vector<std::string> names;
  for (const auto& product : antivirus) names.push_back(Utf16ToUtf8(product.name));
  EXPECT_EQ(names, GetParam().antivirus_names);
  std::vector<FirewallProductInfo> firewalls{{true, u"", u"stale", u""}};
  EXPECT_EQ(Security::GetFirewallProducts(firewalls),
            GetParam().antivirus < 0 ? GetParam().antivirus : wmi::kWbemSFalse);
  EXPECT_TRUE(firewalls.empty());
  std::filesystem::path folder;
  EXPECT_EQ(wmi::OpenNamespace(machine.root(), kOlder, folder) == hresult::kOk,
            GetParam().older_namespace);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, SecurityCenterNamespaceTest,
    testing::Values(NamespaceCase{"win2000-sp4-x86", wmi::kWbemEInvalidNamespace, {}, false},
                    NamespaceCase{"xp-sp3-x86", wmi::kWbemSFalse, {}, true},
                    NamespaceCase{"xp-sp3-x86-home", wmi::kWbemSFalse, {}, true},
                    NamespaceCase{
                        "server2003-sp2-x64-enterprise", wmi::kWbemEInvalidNamespace, {}, false},
                    NamespaceCase{"vista-sp2-x86", wmi::kWbemSFalse, {}, true},
                    NamespaceCase{"win7-sp1-x64", wmi::kWbemSFalse, {}, true},
                    NamespaceCase{"win81-x86-pro", wmi::kWbemSFalse, {}, true},
                    NamespaceCase{"server2012r2-x64", wmi::kWbemEInvalidNamespace, {}, false},
                    NamespaceCase{"win10-x64-pro", hresult::kOk, {"Windows Defender"}, true}),
    [](const testing::TestParamInfo<NamespaceCase>& case_info) {
      std::string name = case_info.param.profile;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// ---------------------------------------------------------------------------
// Antivirus rows with typed, null and wrongly typed properties.

struct AntiVirusCase {
  std::string what;
  std::string profile;
  std::string rows;  // the stored instances
  HResult result;
  std::vector<AntiVirusProductInfo> products;
  int boxes;  // "Undesired type found" boxes shown
};

void PrintTo(const AntiVirusCase& c, std::ostream* os) { *os << c.what; }

class AntiVirusRowTest : public testing::TestWithParam<AntiVirusCase> {};

TEST_P(AntiVirusRowTest, ReadsTheRowsAsThePartSays) {
  MachineFixture machine(GetParam().profile);
  ASSERT_TRUE(machine.ready());
  const bool newer = GetParam().profile != "xp-sp3-x86";
  StoreClass(machine, newer ? kNewer : kOlder, u"AntiVirusProduct", GetParam().rows);
  ScopedBoxCounter boxes;
  std::vector<AntiVirusProductInfo> products;
  EXPECT_EQ(Security::GetAntiVirusProducts(products), GetParam().result);
  EXPECT_EQ(products, GetParam().products);
  EXPECT_EQ(static_cast<int>(boxes.boxes().size()), GetParam().boxes);
  for (const auto& box : boxes.boxes()) EXPECT_EQ(box, "Error type: Undesired type found");
}

constexpr char kState[] = R"("displayName": "Guard", "productState": {"type": "uint32", "value": )";

INSTANTIATE_TEST_SUITE_P(
    Rows, AntiVirusRowTest,
    testing::Values(
        AntiVirusCase{"on_and_current",
                      "win7-sp1-x64",
                      Row(std::string("{") + kState + "266240}}"),
                      hresult::kOk,
                      {{true, true, u"Guard", u"", u""}},
                      0},
        AntiVirusCase{"on_and_outdated",
                      "win7-sp1-x64",
                      Row(std::string("{") + kState + "266256}}"),
                      hresult::kOk,
                      {{true, false, u"Guard", u"", u""}},
                      0},
        AntiVirusCase{"off",
                      "win7-sp1-x64",
                      Row(std::string("{") + kState + "262144}}"),
                      hresult::kOk,
                      {{false, true, u"Guard", u"", u""}},
                      0},
        AntiVirusCase{"two_in_order",
                      "win7-sp1-x64",
                      Row(std::string("{") + kState + "266256}}, {\"displayName\": \"B\"}"),
                      hresult::kOk,
                      {{true, false, u"Guard", u"", u""}, {false, true, u"B", u"", u""}},
                      0},
        // The older namespace's properties are not read from the newer one.
        AntiVirusCase{"company_ignored_in_newer",
                      "win7-sp1-x64",
                      Row(std::string("{") + kState +
                          R"(266240}, "companyName": "Maker", "versionNumber": "1.0"})"),
                      hresult::kOk,
                      {{true, true, u"Guard", u"", u""}},
                      0},
        // A null productState is of no integer type: a box, then 0.
        AntiVirusCase{
            "null_state",
            "win7-sp1-x64",
            Row(R"({"displayName": "Guard", "productState": {"type": "uint32", "value": null}})"),
            hresult::kOk,
            {{false, true, u"Guard", u"", u""}},
            1},
        AntiVirusCase{"text_state",
                      "win7-sp1-x64",
                      Row(R"({"displayName": "Guard", "productState": "266240"})"),
                      hresult::kOk,
                      {{false, true, u"Guard", u"", u""}},
                      1},
        // WMI hands 64-bit integers out as text.
        AntiVirusCase{
            "uint64_state",
            "win7-sp1-x64",
            Row(R"({"displayName": "Guard", "productState": {"type": "uint64", "value": 266240}})"),
            hresult::kOk,
            {{false, true, u"Guard", u"", u""}},
            1},
        AntiVirusCase{"boolean_state",
                      "win7-sp1-x64",
                      Row(R"({"displayName": "Guard", "productState": true})"),
                      hresult::kOk,
                      {{false, true, u"Guard", u"", u""}},
                      1},
        AntiVirusCase{
            "real_state",
            "win7-sp1-x64",
            Row(R"({"displayName": "Guard", "productState": {"type": "real64", "value": 266240}})"),
            hresult::kOk,
            {{false, true, u"Guard", u"", u""}},
            1},
        AntiVirusCase{
            "uint16_state",
            "win7-sp1-x64",
            Row(R"({"displayName": "Guard", "productState": {"type": "uint16", "value": 4112}})"),
            hresult::kOk,
            {{true, false, u"Guard", u"", u""}},
            0},
        // A missing property answers 0 without a box.
        AntiVirusCase{"missing_state",
                      "win7-sp1-x64",
                      Row(R"({"displayName": "Guard"})"),
                      hresult::kOk,
                      {{false, true, u"Guard", u"", u""}},
                      0},
        AntiVirusCase{
            "name_of_another_type",
            "win7-sp1-x64",
            Row(R"({"displayName": {"type": "uint32", "value": 7}, "productState": {"type": "uint32", "value": 266240}})"),
            hresult::kOk,
            {{true, true, u"", u"", u""}},
            0},
        AntiVirusCase{
            "names_without_regard_to_case",
            "win7-sp1-x64",
            Row(R"({"DISPLAYNAME": "Guard", "ProductState": {"type": "uint32", "value": 266240}})"),
            hresult::kOk,
            {{true, true, u"Guard", u"", u""}},
            0},
        AntiVirusCase{"older_namespace",
                      "xp-sp3-x86",
                      Row(R"({"displayName": "卫士", "companyName": "Maker", "versionNumber": "2.1",
                              "onAccessScanningEnabled": true, "productUptoDate": true})"),
                      hresult::kOk,
                      {{true, true, u"卫士", u"Maker", u"2.1"}},
                      0},
        AntiVirusCase{"older_namespace_off_and_outdated",
                      "xp-sp3-x86",
                      Row(R"({"displayName": "Guard", "onAccessScanningEnabled": false,
                              "productUptoDate": false})"),
                      hresult::kOk,
                      {{false, false, u"Guard", u"", u""}},
                      0},
        // Truth values of another type are false; no box for them.
        AntiVirusCase{"older_namespace_wrong_types",
                      "xp-sp3-x86",
                      Row(R"({"displayName": "Guard", "onAccessScanningEnabled": null,
                              "productUptoDate": {"type": "uint8", "value": 1},
                              "companyName": {"type": "boolean", "value": true},
                              "versionNumber": {"type": "datetime", "value": "20230101000000.000000+480"}})"),
                      hresult::kOk,
                      {{false, false, u"Guard", u"", u"20230101000000.000000+480"}},
                      0},
        // A damaged class file fails the query: the list stays empty.
        AntiVirusCase{
            "damaged_file", "win7-sp1-x64", "{\"instances\": [", wmi::kWbemEFailed, {}, 0},
        AntiVirusCase{"value_out_of_range",
                      "win7-sp1-x64",
                      Row(R"({"productState": {"type": "uint8", "value": 256}})"),
                      wmi::kWbemEFailed,
                      {},
                      0}),
    [](const testing::TestParamInfo<AntiVirusCase>& case_info) { return case_info.param.what; });

// ---------------------------------------------------------------------------
// Firewall products in both namespaces.

TEST(FirewallProductTest, ReadsBothGenerations) {
  {
    MachineFixture machine("win7-sp1-x64");
    ASSERT_TRUE(machine.ready());
    StoreClass(machine, kNewer, u"FirewallProduct",
               Row(std::string("{") + kState + "266240}, \"companyName\": \"Maker\"}, {" + kState +
                   "262160}}"));
    std::vector<FirewallProductInfo> products;
    EXPECT_EQ(Security::GetFirewallProducts(products), hresult::kOk);
    ASSERT_EQ(products.size(), 2u);
    EXPECT_TRUE(products[0].enabled);
    EXPECT_EQ(products[0].company, u"");  // not read from the newer namespace
    EXPECT_FALSE(products[1].enabled);
  }
  {
    MachineFixture machine("xp-sp3-x86");
    ASSERT_TRUE(machine.ready());
    StoreClass(machine, kOlder, u"FirewallProduct",
               Row(R"({"displayName": "Wall", "companyName": "Maker", "versionNumber": "3",
                       "enabled": true}, {"displayName": "Off", "enabled": "true"})"));
    std::vector<FirewallProductInfo> products;
    EXPECT_EQ(Security::GetFirewallProducts(products), hresult::kOk);
    ASSERT_EQ(products.size(), 2u);
    EXPECT_TRUE(products[0].enabled);
    EXPECT_EQ(products[0].name, u"Wall");
    EXPECT_EQ(products[0].company, u"Maker");
    EXPECT_EQ(products[0].version, u"3");
    EXPECT_FALSE(products[1].enabled);  // a text is not a truth value
  }
}

// ---------------------------------------------------------------------------
// The query class itself.

TEST(EasyWMIQueryTest, ConnectQueryAndForEach) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  EasyWMIQuery query;
  EXPECT_EQ(query.Query(u"AntiVirusProduct"), hresult::kPointer);  // not connected
  EXPECT_EQ(query.ForEach([](CEasyWMIObject&) {}), hresult::kPointer);
  ASSERT_EQ(query.Initialize(), hresult::kOk);
  // Namespaces and classes match without regard to case, and never leave
  // the repository.
  EXPECT_EQ(query.Connect(u"ROOT\\securitycenter2"), hresult::kOk);
  for (const auto* name : {u"root\\..\\..", u"root\\SecurityCenter3", u"root/SecurityCenter2", u"",
                           u"root\\", u"\\root"}) {
    EXPECT_EQ(query.Connect(name), wmi::kWbemEInvalidNamespace) << Utf16ToUtf8(name);
  }
  ASSERT_EQ(query.Connect(u"root\\SecurityCenter2"), hresult::kOk);
  EXPECT_EQ(query.Query(u"antivirusproduct"), hresult::kOk);
  for (const auto* name :
       {u"NoSuchClass", u"..\\AntiVirusProduct", u"AntiVirusProduct WHERE", u""}) {
    EXPECT_LT(query.Query(name), 0) << Utf16ToUtf8(name);
  }
  StoreClass(machine, kNewer, u"AntiVirusProduct",
             Row(R"({"displayName": "A"}, {"displayName": "B"})"));
  ASSERT_EQ(query.Query(u"AntiVirusProduct"), hresult::kOk);
  std::vector<std::u16string> names;
  EXPECT_EQ(
      query.ForEach([&](CEasyWMIObject& row) { names.push_back(row.GetString(u"displayName")); }),
      hresult::kOk);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"B"}));
  // The enumerator is used up, as WMI's forward-only one.
  EXPECT_EQ(query.ForEach([](CEasyWMIObject&) { ADD_FAILURE(); }), wmi::kWbemSFalse);
}

struct IntegerCase {
  wmi::VarType type;
  wmi::CimValue data;
  std::int64_t expected;
  bool box;
};

TEST(CEasyWMIObjectTest, GetIntegerAcceptsTheIntegerTypes) {
  using wmi::VarType;
  const IntegerCase cases[] = {
      {VarType::kI1, std::int64_t{-5}, -5, false},
      {VarType::kI2, std::int64_t{-300}, -300, false},
      {VarType::kI4, std::int64_t{-70000}, -70000, false},
      {VarType::kInt, std::int64_t{-1}, -1, false},
      {VarType::kI8, std::int64_t{-5000000000}, -5000000000, false},
      {VarType::kUI1, std::uint64_t{0xFF}, 0xFF, false},
      {VarType::kUI2, std::uint64_t{0xFFFF}, 0xFFFF, false},
      {VarType::kUI4, std::uint64_t{0xFFFFFFFF}, 0xFFFFFFFF, false},
      {VarType::kUI8, std::uint64_t{5000000000}, 5000000000, false},
      {VarType::kUInt, std::uint64_t{1}, 0, true},
      {VarType::kNull, std::monostate{}, 0, true},
      {VarType::kEmpty, std::monostate{}, 0, true},
      {VarType::kBStr, std::u16string(u"12"), 0, true},
      {VarType::kBool, true, 0, true},
      {VarType::kR8, 3.0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    ScopedBoxCounter boxes;
    const CEasyWMIObject object({{u"Value", {c.type, c.data}}});
    EXPECT_EQ(object.GetInteger(u"value"), c.expected);
    EXPECT_EQ(boxes.boxes().size(), c.box ? 1u : 0u);
    EXPECT_EQ(object.GetInteger(u"Missing"), 0);
    EXPECT_EQ(boxes.boxes().size(), c.box ? 1u : 0u);
    EXPECT_EQ(object.GetBool(u"Value"), c.type == VarType::kBool);
    EXPECT_EQ(object.GetString(u"Value"), c.type == VarType::kBStr ? u"12" : u"");
  }
}

// ---------------------------------------------------------------------------
// The stored class files.

TEST(WmiClassFileTest, ParsesTypedValuesAndRefusesBadOnes) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {R"({"instances": []})", true},
      {R"({"instances": [{"a": {"type": "sint8", "value": -128}, "b": {"type": "uint64", "value": 18446744073709551615}}]})",
       true},
      {R"({"instances": [{"a": {"type": "sint8", "value": -129}}]})", false},
      {R"({"instances": [{"a": {"type": "uint32", "value": -1}}]})", false},
      {R"({"instances": [{"a": {"type": "uint32", "value": 1.5}}]})", false},
      {R"({"instances": [{"a": {"type": "sint64", "value": 9223372036854775808}}]})", false},
      {R"({"instances": [{"a": {"type": "string", "value": 1}}]})", false},
      {R"({"instances": [{"a": {"type": "boolean", "value": 1}}]})", false},
      {R"({"instances": [{"a": {"type": "char16", "value": 1}}]})", false},
      {R"({"instances": [{"a": {"type": "uint32"}}]})", true},  // null
      {R"({"instances": [{"a": 1}]})", false},                  // integers need their type
      {R"({"instances": [{"a": [1]}]})", false},
      {R"({"instances": [{"a": "x", "A": "y"}]})", false},  // one name, two values
      {R"({"instances": [{"a b": "x"}]})", false},
      {R"({"instances": [{"": "x"}]})", false},
      {R"({"instances": [1]})", false},
      {R"({"instances": {}})", false},
      {R"([])", false},
      {"", false},
  };
  for (const auto& c : cases) {
    std::vector<wmi::Instance> instances;
    std::string error;
    EXPECT_EQ(wmi::ParseClassFile(c.text, instances, &error), c.ok) << c.text;
    EXPECT_EQ(error.empty(), c.ok) << c.text;
  }
}

TEST(WmiClassFileTest, FormatReadsBackTheSameInstances) {
  const std::vector<wmi::Instance> instances = {
      {{u"displayName", wmi::CimType::kString, std::u16string(u"卫士 \"x\"")},
       {u"productState", wmi::CimType::kUint32, std::uint64_t{266240}},
       {u"nothing", wmi::CimType::kSint16, std::monostate{}},
       {u"ratio", wmi::CimType::kReal64, 0.5},
       {u"on", wmi::CimType::kBoolean, true},
       {u"low", wmi::CimType::kSint64, std::int64_t{-5}}},
      {}};
  std::vector<wmi::Instance> read;
  ASSERT_TRUE(wmi::ParseClassFile(wmi::FormatClassFile(instances), read, nullptr));
  ASSERT_EQ(read.size(), 2u);
  ASSERT_EQ(read[0].size(), instances[0].size());
  for (std::size_t i = 0; i < read[0].size(); ++i) {
    EXPECT_EQ(read[0][i].name, instances[0][i].name);
    EXPECT_EQ(read[0][i].type, instances[0][i].type);
    EXPECT_EQ(read[0][i].value, instances[0][i].value);
  }
  EXPECT_TRUE(read[1].empty());
}

// Links planted in the repository lead nowhere: neither read nor written
// through.
TEST(WmiRepositoryTest, LinksAreNeitherReadNorWritten) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  Testing::TempDir outside;
  const auto target = outside / "target.json";
  Testing::WriteFile(target, R"({"instances": [{"displayName": "Planted"}]})");
  std::filesystem::path folder;
  ASSERT_EQ(wmi::OpenNamespace(machine.root(), kNewer, folder), hresult::kOk);
  std::filesystem::remove(folder / "FirewallProduct.json");
  std::filesystem::create_symlink(target, folder / "FirewallProduct.json");
  std::vector<wmi::Instance> rows;
  EXPECT_EQ(wmi::ReadInstances(folder, u"FirewallProduct", rows), wmi::kWbemEInvalidClass);
  EXPECT_EQ(wmi::WriteInstances(folder, u"FirewallProduct", {}), hresult::kAccessDenied);
  EXPECT_EQ(Testing::ReadFile(target), R"({"instances": [{"displayName": "Planted"}]})");
  std::filesystem::create_directory_symlink(outside.path(), folder.parent_path() / "Planted");
  EXPECT_EQ(wmi::OpenNamespace(machine.root(), u"root\\Planted", folder),
            wmi::kWbemEInvalidNamespace);
}

// ---------------------------------------------------------------------------
// Windows Firewall and Automatic Updates, read where Windows keeps them.

constexpr char16_t kFirewallPolicy[] =
    u"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\";
constexpr char16_t kFirewallGroupPolicy[] = u"SOFTWARE\\Policies\\Microsoft\\WindowsFirewall\\";
constexpr char16_t kAutoUpdate[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update";
constexpr char16_t kAutoUpdatePolicy[] =
    u"SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU";

Platform::RegistryKey MachineKey(MachineFixture& machine, std::u16string_view subkey) {
  Platform::RegistryKey key;
  EXPECT_EQ(machine.root().registry().CreateKey(
                Platform::RegistryRoot::kLocalMachine, subkey,
                Platform::reg_access::kAllAccess | Platform::reg_access::kWow64_64Key, key),
            Win32Error::kSuccess);
  return key;
}

struct ProfileSecurityCase {
  std::string profile;
  HResult firewall_result;
  bool firewall_on;
  bool updates_on;
  std::int32_t level;
};

void PrintTo(const ProfileSecurityCase& c, std::ostream* os) { *os << c.profile; }

class ProfileSecurityTest : public testing::TestWithParam<ProfileSecurityCase> {};

TEST_P(ProfileSecurityTest, AnswersAsThatWindowsIsInstalled) {
  MachineFixture machine(GetParam().profile);
  ASSERT_TRUE(machine.ready());
  bool enabled = !GetParam().firewall_on;
  const bool before = enabled;
  EXPECT_EQ(Security::IsWindowsFirewallEnabled(enabled), GetParam().firewall_result);
  EXPECT_EQ(enabled, Failed(GetParam().firewall_result) ? before : GetParam().firewall_on);
  std::int32_t level = -1;
  EXPECT_EQ(Security::IsAutomaticUpdateEnabled(&level), GetParam().updates_on);
  EXPECT_EQ(level, GetParam().level);
  EXPECT_EQ(Security::IsAutomaticUpdateEnabled(), GetParam().updates_on);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileSecurityTest,
    testing::Values(ProfileSecurityCase{"win2000-sp4-x86", kClassNotRegistered, false, true, 4},
                    ProfileSecurityCase{"xp-sp3-x86", hresult::kOk, true, true, 4},
                    ProfileSecurityCase{"server2003-sp2-x64-enterprise", hresult::kOk, false, true,
                                        4},
                    ProfileSecurityCase{"vista-sp2-x86", hresult::kOk, true, true, 4},
                    ProfileSecurityCase{"win7-sp1-x64", hresult::kOk, true, true, 4},
                    ProfileSecurityCase{"server2012r2-x64", hresult::kOk, true, true, 4},
                    ProfileSecurityCase{"win10-x64-pro", hresult::kOk, true, true, 4}),
    [](const testing::TestParamInfo<ProfileSecurityCase>& case_info) {
      std::string name = case_info.param.profile;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(WindowsFirewallTest, CurrentProfileAndGroupPolicyDecide) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  const auto firewall_on = [] {
    bool enabled = false;
    EXPECT_EQ(Security::IsWindowsFirewallEnabled(enabled), hresult::kOk);
    return enabled;
  };
  MachineKey(machine, std::u16string(kFirewallPolicy) + u"StandardProfile")
      .SetDword(u"EnableFirewall", 0);
  EXPECT_FALSE(firewall_on());
  // Group Policy overrides the local setting.
  auto policy = MachineKey(machine, std::u16string(kFirewallGroupPolicy) + u"StandardProfile");
  policy.SetDword(u"EnableFirewall", 1);
  EXPECT_TRUE(firewall_on());
  policy.DeleteValue(u"EnableFirewall");
  // On a public network the public profile's setting counts.
  MachineKey(machine, u"SOFTWARE\\Zerapet\\Emulation\\Machine")
      .SetDword(u"FirewallCurrentProfile", 2);
  EXPECT_TRUE(firewall_on());
  MachineKey(machine, std::u16string(kFirewallPolicy) + u"PublicProfile")
      .SetDword(u"EnableFirewall", 0);
  EXPECT_FALSE(firewall_on());
  // A profile without a setting runs with the firewall's default: on.
  MachineKey(machine, std::u16string(kFirewallPolicy) + u"PublicProfile")
      .DeleteValue(u"EnableFirewall");
  EXPECT_TRUE(firewall_on());
}

TEST(AutomaticUpdatesTest, LevelsFromTheLocalSettingAndThePolicy) {
  MachineFixture machine("win7-sp1-x64");
  ASSERT_TRUE(machine.ready());
  struct Case {
    std::optional<std::uint32_t> local;
    std::optional<std::uint32_t> policy_options;
    std::optional<std::uint32_t> no_auto_update;
    bool on;
    std::int32_t level;
  };
  const Case cases[] = {
      {2, {}, {}, true, 2},                         // notify before download
      {3, {}, {}, true, 3},                         // notify before installation
      {4, {}, {}, true, 4},                         // scheduled
      {1, {}, {}, false, 1},                        // never check
      {{}, {}, {}, false, 0},                       // not configured
      {7, {}, {}, false, 0},                        // not a level
      {4, 2, {}, true, 2},                          // the policy's level rules
      {1, 3, {}, true, 3},    {2, 5, {}, true, 2},  // the policy leaves it to the local setting
      {4, 4, 1, false, 1},                          // the policy switches updates off
      {4, {}, 0, true, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.local.value_or(99)) + " " +
                 std::to_string(c.policy_options.value_or(99)) + " " +
                 std::to_string(c.no_auto_update.value_or(99)));
    auto local = MachineKey(machine, kAutoUpdate);
    auto policy = MachineKey(machine, kAutoUpdatePolicy);
    local.DeleteValue(u"AUOptions");
    policy.DeleteValue(u"AUOptions");
    policy.DeleteValue(u"NoAutoUpdate");
    if (c.local) local.SetDword(u"AUOptions", *c.local);
    if (c.policy_options) policy.SetDword(u"AUOptions", *c.policy_options);
    if (c.no_auto_update) policy.SetDword(u"NoAutoUpdate", *c.no_auto_update);
    std::int32_t level = -1;
    EXPECT_EQ(Security::IsAutomaticUpdateEnabled(&level), c.on);
    EXPECT_EQ(level, c.level);
  }
}

}  // namespace
}  // namespace Zerapet::System
