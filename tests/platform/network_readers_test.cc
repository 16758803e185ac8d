// What the network probes read from outside: DNS replies, the kernel's
// route tables and address literals, each as the text or bytes given.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/name_resolution.h"
#include "platform/network_connection.h"

namespace Zerapet::Platform {
namespace {

// ---- DNS replies -----------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypeCname = 5;
constexpr std::uint16_t kClassIn = 1;
constexpr std::uint16_t kClassChaos = 3;

void Put16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// A reply to "bank.vlm.test" A with `answers` records, each owned by the
// question's name (a compression pointer to offset 12).
struct Record {
  std::uint16_t type;
  std::uint16_t klass;
  Bytes data;
};

Bytes Reply(const std::vector<Record>& answers, std::uint8_t rcode = 0) {
  Bytes out;
  Put16(out, 0x1234);                                      // id
  Put16(out, static_cast<std::uint16_t>(0x8180 | rcode));  // answer, recursion, rcode
  Put16(out, 1);                                           // questions
  Put16(out, static_cast<std::uint16_t>(answers.size()));
  Put16(out, 0);
  Put16(out, 0);
  for (const char* label : {"bank", "vlm", "test"}) {
    out.push_back(static_cast<std::uint8_t>(std::string(label).size()));
    out.insert(out.end(), label, label + std::string(label).size());
  }
  out.push_back(0);
  Put16(out, kTypeA);
  Put16(out, kClassIn);
  for (const Record& record : answers) {
    Put16(out, 0xC00C);  // the question's name
    Put16(out, record.type);
    Put16(out, record.klass);
    Put16(out, 0);
    Put16(out, 60);  // TTL
    Put16(out, static_cast<std::uint16_t>(record.data.size()));
    out.insert(out.end(), record.data.begin(), record.data.end());
  }
  return out;
}

struct ReplyCase {
  const char* label;
  Bytes reply;
  std::optional<Ipv4Address> first;
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.label; }

class FirstARecordTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(FirstARecordTest, FindsTheFirstARecordOfClassIn) {
  EXPECT_EQ(FirstARecordOf(GetParam().reply), GetParam().first);
}

const Bytes kCnameData = {3, 'w', 'w', 'w', 0xC0, 0x0C};
const Bytes kFirst = {10, 0, 0, 1};
const Bytes kSecond = {10, 0, 0, 2};

Bytes Cut(Bytes bytes, std::size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FirstARecordTest,
    ::testing::Values(
        ReplyCase{"One", Reply({{kTypeA, kClassIn, kFirst}}), Ipv4Address{10, 0, 0, 1}},
        ReplyCase{"FirstOfTwo", Reply({{kTypeA, kClassIn, kFirst}, {kTypeA, kClassIn, kSecond}}),
                  Ipv4Address{10, 0, 0, 1}},
        ReplyCase{"AfterACname",
                  Reply({{kTypeCname, kClassIn, kCnameData}, {kTypeA, kClassIn, kSecond}}),
                  Ipv4Address{10, 0, 0, 2}},
        ReplyCase{"OtherClassSkipped",
                  Reply({{kTypeA, kClassChaos, kFirst}, {kTypeA, kClassIn, kSecond}}),
                  Ipv4Address{10, 0, 0, 2}},
        ReplyCase{"WrongLengthSkipped",
                  Reply({{kTypeA, kClassIn, {10, 0, 0}}, {kTypeA, kClassIn, kSecond}}),
                  Ipv4Address{10, 0, 0, 2}},
        ReplyCase{"NoAnswer", Reply({}), std::nullopt},
        ReplyCase{"OnlyCname", Reply({{kTypeCname, kClassIn, kCnameData}}), std::nullopt},
        // A name error with a record anyway: the error decides.
        ReplyCase{"NameError", Reply({{kTypeA, kClassIn, kFirst}}, 3), std::nullopt},
        // Cut inside the record's data, and an answer count beyond the data.
        ReplyCase{"CutShort", Cut(Reply({{kTypeA, kClassIn, kFirst}}), 2), std::nullopt},
        ReplyCase{"HeaderOnly", Cut(Reply({}), 19), std::nullopt},
        ReplyCase{"Empty", Bytes{}, std::nullopt}),
    [](const auto& param) { return std::string(param.param.label); });

// ---- Address literals ------------------------------------------------------

TEST(ParseIpv4LiteralTest, ReadsAsInetAddr) {
  struct Case {
    std::string text;
    std::optional<Ipv4Address> address;
  };
  const std::vector<Case> cases = {
      {"10.20.30.40", Ipv4Address{10, 20, 30, 40}},
      {"0x0a.1.2.3", Ipv4Address{10, 1, 2, 3}},
      {"012.1.2.3", Ipv4Address{10, 1, 2, 3}},  // octal
      {"10.1", Ipv4Address{10, 0, 0, 1}},
      {"167772161", Ipv4Address{10, 0, 0, 1}},
      {std::string("10.0.0.1\0junk", 13), Ipv4Address{10, 0, 0, 1}},
      // inet_addr's failure value: the broadcast address is never an address.
      {"255.255.255.255", std::nullopt},
      {"256.1.1.1", std::nullopt},
      {"10.0.0.1.", std::nullopt},
      {"", std::nullopt},
      {"bank.vlm.test", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIpv4Literal(c.text), c.address) << c.text;
  EXPECT_EQ(Ipv4Text({10, 0, 0, 255}), "10.0.0.255");
}

// ---- Route tables ----------------------------------------------------------

TEST(DefaultRouteTest, Ipv4DefaultRoutesThatAreUp) {
  const std::string table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t00000000\t0100090A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
      "eth0\t0000090A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
      // A route to one network only, not a default one.
      "eth1\t00000000\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n"
      // Not up, and a reject route.
      "eth2\t00000000\t0100090A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
      "eth3\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n"
      "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      "broken line\n";
  EXPECT_EQ(DefaultRouteInterfacesIpv4(table), (std::set<std::string>{"eth0", "wlan0"}));
  // The heading alone, and nothing at all.
  EXPECT_TRUE(DefaultRouteInterfacesIpv4(table.substr(0, table.find('\n') + 1)).empty());
  EXPECT_TRUE(DefaultRouteInterfacesIpv4("").empty());
}

TEST(DefaultRouteTest, Ipv6DefaultRoutesThatAreUp) {
  const std::string any = "00000000000000000000000000000000";
  const std::string table =
      any + " 00 " + any +
      " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003 eth0\n" +
      "fe800000000000000000000000000000 40 " + any + " 00 " + any +
      " 00000100 00000001 00000000 00000001 eth1\n" +
      // The kernel's unreachable default route on loopback.
      any + " 00 " + any + " 00 " + any + " ffffffff 00000001 00000000 00200200 lo\n";
  EXPECT_EQ(DefaultRouteInterfacesIpv6(table), (std::set<std::string>{"eth0"}));
}

}  // namespace
}  // namespace Zerapet::Platform
