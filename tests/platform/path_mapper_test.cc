#include "platform/path_mapper.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace Zerapet::Platform {
namespace {

class PathMapperTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "drive_c" / "Windows" / "System32" / "drivers");
    std::filesystem::create_directories(dir_ / "drive_c" / "Program Files (x86)");
    Testing::WriteFile(dir_ / "drive_c" / "Windows" / "System32" / "Kernel32.dll", "MZ");
  }
  std::string Map(std::u16string_view path) {
    const auto host = MapWindowsPath(dir_.path(), path);
    if (!host) return "<none>";
    return std::filesystem::relative(*host, dir_.path()).generic_string();
  }
  Testing::TempDir dir_;
};

TEST_F(PathMapperTest, MapsLikeWindows) {
  struct Case {
    std::u16string windows;
    std::string host;
  };
  const Case cases[] = {
      {u"C:\\Windows\\System32", "drive_c/Windows/System32"},
      {u"c:/windows/SYSTEM32/kernel32.DLL", "drive_c/Windows/System32/Kernel32.dll"},
      {u"C:\\WINDOWS\\system32\\NewFile.txt", "drive_c/Windows/System32/NewFile.txt"},
      {u"C:\\Missing\\Deeper\\x", "drive_c/Missing/Deeper/x"},  // missing names keep their spelling
      {u"C:\\program files (X86)\\App", "drive_c/Program Files (x86)/App"},
      {u"C:\\Windows.\\System32 \\.\\drivers", "drive_c/Windows/System32/drivers"},
      {u"C:\\Windows\\..\\..\\..\\etc\\passwd", "drive_c/etc/passwd"},  // ".." stops at the drive
      {u"C:..\\x", "drive_c/x"},
      {u"C:", "drive_c"},
      {u"C:\\", "drive_c"},
      {u"\\\\?\\C:\\Windows", "drive_c/Windows"},
      {u"D:\\data", "drive_d/data"},
      {u"C:\\a\\...\\b", "drive_c/a/b"},  // a name of dots alone is dropped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Map(c.windows), c.host) << std::string(c.windows.begin(), c.windows.end());
  }
}

TEST_F(PathMapperTest, RefusesPathsOutsideAnyDrive) {
  const std::u16string refused[] = {
      u"",        u"Windows\\System32",           u"\\Windows", u"\\\\server\\share\\x", u"1:\\x",
      u"C:\\a:b", std::u16string(u"C:\\a\0b", 6),
  };
  for (const auto& path : refused) {
    EXPECT_EQ(Map(path), "<none>") << std::string(path.begin(), path.end());
  }
}

}  // namespace
}  // namespace Zerapet::Platform
