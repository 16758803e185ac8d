// Keys: creation, opening, deletion, names, enumeration order and the
// answers for invalid and deleted handles.
#include <functional>

#include "tests/registry/registry_test_support.h"

namespace Zerapet::Platform::Testing {
namespace {

using RegistryKeysTest = RegistryFixture;

TEST_F(RegistryKeysTest, CreateOpenAndDeleteKeys) {
  RegistryKey key;
  bool created = false;
  ASSERT_EQ(registry_->CreateKey(RegistryRoot::kLocalMachine, u"SOFTWARE\\Zerapet\\App",
                                 reg_access::kAllAccess | reg_access::kWow64_64Key, key, &created),
            Win32Error::kSuccess);
  EXPECT_TRUE(created);
  EXPECT_EQ(Narrow(key.path()), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerapet\\App");
  EXPECT_EQ(key.access(), reg_access::kAllAccess | reg_access::kWow64_64Key);

  RegistryKey again;
  ASSERT_EQ(registry_->CreateKey(RegistryRoot::kLocalMachine, u"SYSTEM\\A\\B", 0, again, &created),
            Win32Error::kSuccess);
  EXPECT_TRUE(created);
  ASSERT_EQ(registry_->CreateKey(RegistryRoot::kLocalMachine, u"SYSTEM\\A\\B", 0, again, &created),
            Win32Error::kSuccess);
  EXPECT_FALSE(created);

  RegistryKey opened;
  EXPECT_EQ(registry_->OpenKey(RegistryRoot::kLocalMachine, u"SYSTEM\\A", 0, opened),
            Win32Error::kSuccess);
  EXPECT_EQ(registry_->OpenKey(RegistryRoot::kLocalMachine, u"SYSTEM\\Missing", 0, opened),
            Win32Error::kFileNotFound);
  EXPECT_FALSE(opened.valid()) << "a failed open leaves no handle";

  RegistryKey system;
  ASSERT_EQ(registry_->OpenKey(RegistryRoot::kLocalMachine, u"SYSTEM", 0, system),
            Win32Error::kSuccess);
  EXPECT_EQ(system.DeleteSubKey(u"A"), Win32Error::kAccessDenied) << "A still has a subkey";
  EXPECT_EQ(system.DeleteSubKey(u"A\\B"), Win32Error::kSuccess);
  EXPECT_EQ(system.DeleteSubKey(u"A\\B"), Win32Error::kFileNotFound);
  EXPECT_EQ(system.DeleteSubKey(u"A"), Win32Error::kSuccess);
  EXPECT_EQ(registry_->OpenKey(RegistryRoot::kLocalMachine, u"SYSTEM\\A", 0, opened),
            Win32Error::kFileNotFound);
}

TEST_F(RegistryKeysTest, RelativeOpenAndCreate) {
  RegistryKey parent = Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Parent");
  RegistryKey child;
  bool created = false;
  ASSERT_EQ(registry_->CreateKey(parent, u"Child\\Grandchild", 0, child, &created),
            Win32Error::kSuccess);
  EXPECT_TRUE(created);
  EXPECT_EQ(Narrow(child.path()), "HKEY_LOCAL_MACHINE\\SYSTEM\\Parent\\Child\\Grandchild");
  // An empty subkey opens the parent again.
  RegistryKey same;
  ASSERT_EQ(registry_->OpenKey(parent, u"", 0, same), Win32Error::kSuccess);
  EXPECT_EQ(same.path(), parent.path());
  // The parent handle itself may receive the result.
  ASSERT_EQ(registry_->OpenKey(parent, u"Child", 0, parent), Win32Error::kSuccess);
  EXPECT_EQ(Narrow(parent.path()), "HKEY_LOCAL_MACHINE\\SYSTEM\\Parent\\Child");
  EXPECT_EQ(registry_->OpenKey(parent, u"Nothing", 0, parent), Win32Error::kFileNotFound);
  EXPECT_TRUE(parent.valid()) << "a failed open through the same handle keeps it";
}

struct PathCase {
  std::u16string subkey;
  Win32Error create;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << Narrow(c.subkey); }

class RegistryKeyPathTest : public RegistryFixture,
                            public ::testing::WithParamInterface<PathCase> {};

// "d\d\...": `levels` keys, one below the other.
std::u16string DeepPath(std::size_t levels) {
  std::u16string path = u"d";
  for (std::size_t i = 1; i < levels; ++i) path += u"\\d";
  return path;
}

TEST_P(RegistryKeyPathTest, CreateChecksTheSubkeyPath) {
  RegistryKey key;
  EXPECT_EQ(registry_->CreateKey(RegistryRoot::kLocalMachine, GetParam().subkey, 0, key),
            GetParam().create);
  EXPECT_EQ(key.valid(), GetParam().create == Win32Error::kSuccess);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RegistryKeyPathTest,
    ::testing::Values(PathCase{u"SYSTEM\\Plain", Win32Error::kSuccess},
                      PathCase{u"SYSTEM\\Trailing\\", Win32Error::kSuccess},
                      PathCase{u"\\SYSTEM\\Leading", Win32Error::kBadPathname},
                      PathCase{u"SYSTEM\\\\Double", Win32Error::kBadPathname},
                      PathCase{u"SYSTEM\\Two\\\\", Win32Error::kBadPathname},
                      PathCase{u"\\", Win32Error::kBadPathname},
                      PathCase{u"SYSTEM\\" + std::u16string(255, u'k'), Win32Error::kSuccess},
                      PathCase{u"SYSTEM\\" + std::u16string(256, u'k'),
                               Win32Error::kInvalidParameter},
                      PathCase{u"SYSTEM\\Space name\\\u4E2D\u6587", Win32Error::kSuccess},
                      // Windows makes keys 512 levels deep, no deeper.
                      PathCase{DeepPath(512), Win32Error::kSuccess},
                      PathCase{DeepPath(513), Win32Error::kInvalidParameter}));

// The depth counts from the hive, also when a key is made below an open one.
TEST_F(RegistryKeysTest, DepthLimitHoldsForRelativeCreation) {
  RegistryKey deep = Create(RegistryRoot::kLocalMachine, DeepPath(510));
  RegistryKey key;
  EXPECT_EQ(registry_->CreateKey(deep, u"a\\b", 0, key), Win32Error::kSuccess);
  EXPECT_EQ(registry_->CreateKey(deep, u"a\\b\\c", 0, key), Win32Error::kInvalidParameter);
  EXPECT_EQ(registry_->OpenKey(deep, u"a\\b\\c", 0, key), Win32Error::kFileNotFound);
}

TEST_F(RegistryKeysTest, NamesAreCaseInsensitiveAndKeepTheirSpelling) {
  Create(RegistryRoot::kLocalMachine, u"SYSTEM\\MixedCase\\\u00C4rger\\\u03A3igma");
  const struct {
    std::u16string spelling;
    bool opens;
  } cases[] = {
      {u"system\\MIXEDCASE\\\u00E4rger\\\u03C3igma", true},  // Ä/ä, Σ/σ
      {u"SYSTEM\\mixedcase\\\u00C4RGER\\\u03A3IGMA", true},
      {u"SYSTEM\\MixedCase\\Arger", false},  // Ä is not A
      {u"SYSTEM\\MixedCase\\\u00C4rger\\\u03A3igm", false},
  };
  for (const auto& c : cases) {
    RegistryKey key;
    EXPECT_EQ(
        registry_->OpenKey(RegistryRoot::kLocalMachine, c.spelling, 0, key) == Win32Error::kSuccess,
        c.opens)
        << Narrow(c.spelling);
    if (c.opens) {
      EXPECT_EQ(Narrow(key.path()),
                "HKEY_LOCAL_MACHINE\\SYSTEM\\MixedCase\\\u00C4rger\\\u03A3igma");
    }
  }
  // Creating with another spelling opens the existing key.
  RegistryKey key;
  bool created = true;
  ASSERT_EQ(
      registry_->CreateKey(RegistryRoot::kLocalMachine, u"SYSTEM\\MIXEDCASE", 0, key, &created),
      Win32Error::kSuccess);
  EXPECT_FALSE(created);
  EXPECT_EQ(SubkeyNames(key), std::vector<std::string>{"\u00C4rger"});
}

TEST_F(RegistryKeysTest, SubkeysEnumerateInUpperCaseOrder) {
  RegistryKey key = Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Order");
  // '_' (0x5F) sorts after the upper-case letters and before the lower-case.
  for (const auto* name : {u"b", u"_x", u"abc", u"A", u"ab", u"C", u"\u00E9t\u00E9", u"1"}) {
    RegistryKey child;
    ASSERT_EQ(registry_->CreateKey(key, name, 0, child), Win32Error::kSuccess);
  }
  EXPECT_EQ(SubkeyNames(key),
            (std::vector<std::string>{"1", "A", "ab", "abc", "b", "C", "_x", "\u00E9t\u00E9"}));
  std::u16string name;
  EXPECT_EQ(key.EnumKey(8, name), Win32Error::kNoMoreItems);
}

// Enumeration continues from the entry it answered last; what it answers
// must still be what the index means in the database as it is now: after a
// jump, after a change through this handle, and after a change by another
// connection (another process).
TEST_F(RegistryKeysTest, EnumerationByIndexFollowsChanges) {
  RegistryKey parent = Create(RegistryRoot::kLocalMachine, u"SOFTWARE\\Walk");
  for (const char16_t* name : {u"b", u"d", u"f", u"h"})
    Create(RegistryRoot::kLocalMachine, u"SOFTWARE\\Walk\\" + std::u16string(name));
  parent.SetDword(u"v1", 1);
  parent.SetDword(u"v2", 2);
  parent.SetDword(u"v3", 3);
  const auto key_at = [&](std::uint32_t index) {
    std::u16string name;
    return parent.EnumKey(index, name) == Win32Error::kSuccess ? Narrow(name) : "-";
  };
  const auto value_at = [&](std::uint32_t index) {
    std::u16string name;
    return parent.EnumValue(index, name) == Win32Error::kSuccess ? Narrow(name) : "-";
  };
  EXPECT_EQ(key_at(0), "b");
  EXPECT_EQ(key_at(1), "d");
  EXPECT_EQ(key_at(3), "h");  // a jump
  EXPECT_EQ(key_at(2), "f");  // and back
  EXPECT_EQ(key_at(3), "h");
  EXPECT_EQ(key_at(0), "b");
  EXPECT_EQ(key_at(1), "d");
  Create(RegistryRoot::kLocalMachine, u"SOFTWARE\\Walk\\c");  // before the last answer
  EXPECT_EQ(key_at(2), "d");
  EXPECT_EQ(key_at(3), "f");

  auto other = OpenRegistry();  // a second connection to the same file
  RegistryKey other_parent;
  ASSERT_EQ(other->OpenKey(RegistryRoot::kLocalMachine, u"SOFTWARE\\Walk", reg_access::kAllAccess,
                           other_parent),
            Win32Error::kSuccess);
  ASSERT_EQ(other_parent.DeleteSubKey(u"b"), Win32Error::kSuccess);
  EXPECT_EQ(key_at(4), "-");
  EXPECT_EQ(key_at(3), "h");

  EXPECT_EQ(value_at(0), "v1");
  EXPECT_EQ(value_at(1), "v2");
  ASSERT_EQ(other_parent.DeleteValue(u"v1"), Win32Error::kSuccess);
  EXPECT_EQ(value_at(2), "-");
  EXPECT_EQ(value_at(1), "v3");
  parent.DeleteValue(u"v2");
  EXPECT_EQ(value_at(0), "v3");
  EXPECT_EQ(value_at(1), "-");
}

TEST_F(RegistryKeysTest, EnumKeyBufferRules) {
  RegistryKey key = Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Buffers");
  RegistryKey child;
  ASSERT_EQ(registry_->CreateKey(key, u"Name5", 0, child), Win32Error::kSuccess);
  const struct {
    std::uint32_t chars;
    Win32Error result;
    std::uint32_t chars_after;
  } cases[] = {
      {0, Win32Error::kMoreData, 0},
      {5, Win32Error::kMoreData, 5},  // no room for the terminator
      {6, Win32Error::kSuccess, 5},
      {64, Win32Error::kSuccess, 5},
  };
  for (const auto& c : cases) {
    std::u16string buffer(64, u'#');
    std::uint32_t chars = c.chars;
    EXPECT_EQ(key.EnumKey(0, buffer.data(), &chars), c.result) << c.chars;
    EXPECT_EQ(chars, c.chars_after) << c.chars;
    if (c.result == Win32Error::kSuccess) {
      EXPECT_EQ(buffer.substr(0, 7), std::u16string(u"Name5\0#", 7));
    } else {
      EXPECT_EQ(buffer[0], u'#');
    }
  }
  std::uint32_t chars = 64;
  char16_t buffer[64];
  EXPECT_EQ(key.EnumKey(1, buffer, &chars), Win32Error::kNoMoreItems);
  EXPECT_EQ(key.EnumKey(0, nullptr, &chars), Win32Error::kInvalidParameter);
  EXPECT_EQ(key.EnumKey(0, buffer, nullptr), Win32Error::kInvalidParameter);
}

// Every operation of a handle, with the answer it gives.
using KeyOperation = std::function<Win32Error(Registry&, RegistryKey&)>;
std::vector<std::pair<const char*, KeyOperation>> AllKeyOperations() {
  return {
      {"QueryValue",
       [](Registry&, RegistryKey& k) { return k.QueryValue(u"v", nullptr, nullptr, nullptr); }},
      {"GetValue",
       [](Registry&, RegistryKey& k) {
         RegistryValue value;
         return k.GetValue(u"v", value);
       }},
      {"SetValue", [](Registry&, RegistryKey& k) { return k.SetDword(u"v", 1); }},
      {"DeleteValue", [](Registry&, RegistryKey& k) { return k.DeleteValue(u"v"); }},
      {"EnumKey",
       [](Registry&, RegistryKey& k) {
         std::u16string name;
         return k.EnumKey(0, name);
       }},
      {"EnumValue",
       [](Registry&, RegistryKey& k) {
         std::u16string name;
         return k.EnumValue(0, name);
       }},
      {"QueryInfo",
       [](Registry&, RegistryKey& k) {
         RegistryKeyInfo info;
         return k.QueryInfo(info);
       }},
      {"DeleteSubKey", [](Registry&, RegistryKey& k) { return k.DeleteSubKey(u"sub"); }},
      {"DeleteTree", [](Registry&, RegistryKey& k) { return k.DeleteTree(u""); }},
      {"OpenKey",
       [](Registry& r, RegistryKey& k) {
         RegistryKey out;
         return r.OpenKey(k, u"sub", 0, out);
       }},
      {"CreateKey",
       [](Registry& r, RegistryKey& k) {
         RegistryKey out;
         return r.CreateKey(k, u"new", 0, out);
       }},
  };
}

TEST_F(RegistryKeysTest, InvalidHandlesAnswerInvalidHandle) {
  for (const auto& [name, operation] : AllKeyOperations()) {
    RegistryKey empty;
    EXPECT_EQ(operation(*registry_, empty), Win32Error::kInvalidHandle) << name << " (empty)";
    RegistryKey closed = Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Closed");
    closed.Close();
    EXPECT_FALSE(closed.valid());
    EXPECT_EQ(operation(*registry_, closed), Win32Error::kInvalidHandle) << name << " (closed)";
    RegistryKey source = Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Moved");
    RegistryKey target = std::move(source);
    EXPECT_EQ(operation(*registry_, source),
              Win32Error::kInvalidHandle)  // NOLINT(bugprone-use-after-move)
        << name << " (moved from)";
    EXPECT_TRUE(target.valid());
  }
}

TEST_F(RegistryKeysTest, DeletedKeysAnswerKeyDeleted) {
  for (const auto& [name, operation] : AllKeyOperations()) {
    RegistryKey doomed = Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Doomed");
    ASSERT_EQ(doomed.SetDword(u"v", 7), Win32Error::kSuccess);
    RegistryKey system;
    ASSERT_EQ(registry_->OpenKey(RegistryRoot::kLocalMachine, u"SYSTEM", 0, system),
              Win32Error::kSuccess);
    ASSERT_EQ(system.DeleteTree(u"Doomed"), Win32Error::kSuccess);
    EXPECT_EQ(operation(*registry_, doomed), Win32Error::kKeyDeleted) << name;
    // A new key of the same name is another key.
    Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Doomed");
    EXPECT_EQ(operation(*registry_, doomed), Win32Error::kKeyDeleted) << name << " (recreated)";
    ASSERT_EQ(system.DeleteTree(u"Doomed"), Win32Error::kSuccess);
  }
}

TEST_F(RegistryKeysTest, DeleteTreeAndDeleteSubKeyOfItself) {
  RegistryKey top = Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Tree");
  ASSERT_EQ(top.SetDword(u"kept?", 1), Win32Error::kSuccess);
  Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Tree\\A\\B\\C");
  Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Tree\\D");
  RegistryKey deep = Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Tree\\A\\B");
  ASSERT_EQ(deep.SetDword(u"v", 1), Win32Error::kSuccess);

  EXPECT_EQ(top.DeleteTree(u"A"), Win32Error::kSuccess);
  EXPECT_EQ(SubkeyNames(top), std::vector<std::string>{"D"});
  EXPECT_EQ(deep.SetDword(u"v", 2), Win32Error::kKeyDeleted);
  EXPECT_EQ(top.DeleteTree(u"A"), Win32Error::kFileNotFound);

  // Empty: everything below and every value goes; the key stays.
  EXPECT_EQ(top.DeleteTree(u""), Win32Error::kSuccess);
  RegistryKeyInfo info;
  ASSERT_EQ(top.QueryInfo(info), Win32Error::kSuccess);
  EXPECT_EQ(info.subkey_count, 0u);
  EXPECT_EQ(info.value_count, 0u);

  // DeleteSubKey with an empty name deletes the key the handle names.
  EXPECT_EQ(top.DeleteSubKey(u""), Win32Error::kSuccess);
  EXPECT_EQ(PhysicalPath(RegistryRoot::kLocalMachine, u"SYSTEM\\Tree"), "");
}

TEST_F(RegistryKeysTest, PredefinedKeysOpenButCannotBeDeleted) {
  for (const auto root :
       {RegistryRoot::kLocalMachine, RegistryRoot::kUsers, RegistryRoot::kCurrentUser,
        RegistryRoot::kClassesRoot, RegistryRoot::kCurrentConfig}) {
    RegistryKey key;
    ASSERT_EQ(registry_->OpenKey(root, u"", reg_access::kRead, key), Win32Error::kSuccess)
        << Narrow(RegistryRootName(root));
    EXPECT_EQ(key.DeleteSubKey(u""), Win32Error::kAccessDenied) << Narrow(RegistryRootName(root));
  }
  RegistryKey machine;
  ASSERT_EQ(registry_->OpenKey(RegistryRoot::kLocalMachine, u"", 0, machine), Win32Error::kSuccess);
  EXPECT_EQ(machine.DeleteTree(u""), Win32Error::kAccessDenied);
  RegistryKey users;
  ASSERT_EQ(registry_->OpenKey(RegistryRoot::kUsers, u"", 0, users), Win32Error::kSuccess);
  EXPECT_EQ(users.DeleteTree(u"S-1-5-21-0-0-0-1000"), Win32Error::kAccessDenied)
      << "the current user's hive";
}

TEST_F(RegistryKeysTest, QueryInfoCountsAndLastWriteTime) {
  RegistryKey key = Create(RegistryRoot::kLocalMachine, u"SYSTEM\\Info");
  RegistryKeyInfo before;
  ASSERT_EQ(key.QueryInfo(before), Win32Error::kSuccess);
  EXPECT_EQ(before.subkey_count, 0u);
  // A FILETIME of this century (after 2020-01-01).
  EXPECT_GT(before.last_write_time, 132223104000000000ull);

  RegistryKey child;
  ASSERT_EQ(registry_->CreateKey(key, u"Longer-Name", 0, child), Win32Error::kSuccess);
  ASSERT_EQ(registry_->CreateKey(key, u"Short", 0, child), Win32Error::kSuccess);
  ASSERT_EQ(key.SetValue(u"", RegType::kBinary, Bytes("1234567")), Win32Error::kSuccess);
  ASSERT_EQ(key.SetValue(u"ValueName", RegType::kBinary, Bytes("12")), Win32Error::kSuccess);
  RegistryKeyInfo after;
  ASSERT_EQ(key.QueryInfo(after), Win32Error::kSuccess);
  EXPECT_EQ(after.subkey_count, 2u);
  EXPECT_EQ(after.max_subkey_name_length, 11u);
  EXPECT_EQ(after.value_count, 2u);
  EXPECT_EQ(after.max_value_name_length, 9u);
  EXPECT_EQ(after.max_value_data_length, 7u);
  EXPECT_GE(after.last_write_time, before.last_write_time);
}

}  // namespace
}  // namespace Zerapet::Platform::Testing
