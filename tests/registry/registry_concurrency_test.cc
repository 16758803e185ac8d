// Several threads and several processes writing one database at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "tests/registry/registry_test_support.h"
#include "tests/support/run_process.h"

namespace Zerapet::Platform::Testing {
namespace {

// The child processes find the database here.
constexpr const char* kChildDatabaseVariable = "VLM_REGISTRY_TEST_CHILD_DB";
constexpr std::uint32_t kValuesPerWriter = 150;
constexpr std::uint32_t kIncrementsPerWriter = 50;
constexpr std::u16string_view kCounterKey = u"SOFTWARE\\Shared";

std::u16string ValueName(std::uint32_t i) { return u"value " + Utf8ToUtf16(std::to_string(i)); }

// Adds one to the shared counter, reading and writing in one transaction.
Win32Error IncrementCounter(Registry& registry) {
  return registry.RunInTransaction([&] {
    RegistryKey key;
    if (auto e = registry.CreateKey(RegistryRoot::kLocalMachine, kCounterKey, 0, key);
        e != Win32Error::kSuccess) {
      return e;
    }
    std::uint32_t count = 0;
    std::uint32_t size = sizeof count;
    RegType type = RegType::kNone;
    const auto read =
        key.QueryValue(u"Count", &type, reinterpret_cast<std::uint8_t*>(&count), &size);
    if (read != Win32Error::kSuccess && read != Win32Error::kFileNotFound) return read;
    return key.SetDword(u"Count", count + 1);
  });
}

// One writer's work: its own key with many values, each its own
// transaction, and increments of the shared counter.
bool WriteMany(Registry& registry, std::u16string_view writer) {
  RegistryKey key;
  if (registry.CreateKey(RegistryRoot::kCurrentUser,
                         u"Software\\Writers\\" + std::u16string(writer), 0,
                         key) != Win32Error::kSuccess) {
    return false;
  }
  for (std::uint32_t i = 0; i < kValuesPerWriter; ++i) {
    if (key.SetDword(ValueName(i), i) != Win32Error::kSuccess) return false;
    if (i % (kValuesPerWriter / kIncrementsPerWriter) == 0 &&
        IncrementCounter(registry) != Win32Error::kSuccess) {
      return false;
    }
  }
  return true;
}

class RegistryConcurrencyTest : public RegistryFixture {
 protected:
  void ExpectAllWrites(const std::vector<std::u16string>& writers) {
    auto registry = OpenRegistry();  // a fresh connection sees what was committed
    for (const auto& writer : writers) {
      RegistryKey key;
      ASSERT_EQ(
          registry->OpenKey(RegistryRoot::kCurrentUser, u"Software\\Writers\\" + writer, 0, key),
          Win32Error::kSuccess)
          << Narrow(writer);
      for (std::uint32_t i = 0; i < kValuesPerWriter; ++i) {
        RegistryValue value;
        ASSERT_EQ(key.GetValue(ValueName(i), value), Win32Error::kSuccess) << Narrow(writer);
        EXPECT_EQ(value.data[0], static_cast<std::uint8_t>(i));
      }
    }
    RegistryValue count;
    ASSERT_EQ(registry->GetUserOrMachineValue(kCounterKey, u"Count", count), Win32Error::kSuccess);
    std::uint32_t total = 0;
    std::memcpy(&total, count.data.data(), sizeof total);
    EXPECT_EQ(total, writers.size() * kIncrementsPerWriter) << "lost updates";
  }
};

TEST_F(RegistryConcurrencyTest, ThreadsShareOneRegistry) {
  std::vector<std::u16string> writers = {u"t0", u"t1", u"t2", u"t3"};
  std::vector<int> ok(writers.size(), 0);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < writers.size(); ++i) {
      threads.emplace_back([&, i] { ok[i] = WriteMany(*registry_, writers[i]) ? 1 : 0; });
    }
  }
  EXPECT_EQ(ok, std::vector<int>(writers.size(), 1));
  ExpectAllWrites(writers);
}

TEST_F(RegistryConcurrencyTest, ThreadsWithTheirOwnConnections) {
  std::vector<std::u16string> writers = {u"c0", u"c1", u"c2"};
  std::vector<int> ok(writers.size(), 0);
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < writers.size(); ++i) {
      threads.emplace_back([&, i] {
        std::string error;
        auto own = Registry::Open(database(), {}, &error);
        ok[i] = own != nullptr && WriteMany(*own, writers[i]) ? 1 : 0;
      });
    }
  }
  EXPECT_EQ(ok, std::vector<int>(writers.size(), 1));
  ExpectAllWrites(writers);
}

TEST_F(RegistryConcurrencyTest, ProcessesShareOneDatabase) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  ASSERT_EQ(setenv(kChildDatabaseVariable, database().c_str(), 1), 0);
  constexpr int kProcesses = 4;
  std::vector<Zerapet::Testing::ProcessResult> results(kProcesses);
  {
    std::vector<std::jthread> runners;
    for (int i = 0; i < kProcesses; ++i) {
      runners.emplace_back([&, i] {
        results[static_cast<std::size_t>(i)] = Zerapet::Testing::RunProcess(
            self, {"--gtest_also_run_disabled_tests",
                   "--gtest_filter=RegistryChildProcess.DISABLED_WriteMany"});
      });
    }
  }
  unsetenv(kChildDatabaseVariable);
  std::vector<std::u16string> writers;
  for (const auto& result : results) {
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const auto start = result.out.find("writer=");
    ASSERT_NE(start, std::string::npos) << result.out;
    writers.push_back(Utf8ToUtf16(result.out.substr(start + 7, 16)));
  }
  ExpectAllWrites(writers);
}

// Run only as a child of ProcessesShareOneDatabase.
TEST(RegistryChildProcess, DISABLED_WriteMany) {
  const char* database = std::getenv(kChildDatabaseVariable);
  if (database == nullptr) GTEST_SKIP() << "only run as a child process";
  std::random_device random;
  char name[17];
  std::snprintf(name, sizeof name, "%08x%08x", random(), random());
  std::string error;
  auto registry = Registry::Open(database, {}, &error);
  ASSERT_NE(registry, nullptr) << error;
  EXPECT_TRUE(WriteMany(*registry, Utf8ToUtf16(name)));
  std::printf("writer=%s\n", name);
}

}  // namespace
}  // namespace Zerapet::Platform::Testing
