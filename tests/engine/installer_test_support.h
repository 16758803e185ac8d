// What the installation tests share: loopback HTTP(S) servers serving one
// folder (their CA trusted by the process's agent before its first use),
// and setup programs that are real scripts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/utf.h"
#include "net/assistant_http.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Assistant::Testing {

// A setup program that writes its arguments, one a line, to "ran.txt"
// beside itself.
inline constexpr std::string_view kRecordingSetup =
    "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/ran.txt\"\n";

// A control the registering setup program registers.
inline constexpr char kControl[] = "{3C1D2E4F-5A6B-4C7D-8E9F-A0B1C2D3E4F5}";

// A setup program that registers kControl for 32-bit programs, with the
// server file `server_windows_path` (made beside itself, where the caller
// names it), through the real vlmctl ($VLMCTL) on the root of $VLM_ROOT.
inline std::string RegisteringSetup(const std::u16string& server_windows_path) {
  return std::string("#!/bin/sh\nprintf x > \"$(dirname \"$0\")/control.dll\"\n") +
         "exec \"$VLMCTL\" reg add 'HKLM\\SOFTWARE\\Classes\\CLSID\\" + kControl +
         "\\InprocServer32' /ve /d '" + Utf16ToUtf8(server_windows_path) +
         "' /f /reg:32 >/dev/null\n";
}

class ServedFiles : public ::testing::Environment {
 public:
  void SetUp() override {
    std::filesystem::create_directories(folder_ / "ca");
    ASSERT_TRUE(Zerapet::Testing::MakeTestCertificates(folder_ / "ca", certificates_));
    setenv(Network::kExtraCaFileVariable, certificates_.ca_file.c_str(), 1);
    std::filesystem::create_directories(folder_ / "served");
    plain = new Zerapet::Testing::HttpTestServer(nullptr, folder_ / "served");
    secure = new Zerapet::Testing::HttpTestServer(&certificates_, folder_ / "served");
  }
  void TearDown() override {
    delete plain;
    delete secure;
  }
  static void Serve(const std::string& name, std::string_view bytes) {
    Zerapet::Testing::WriteFile(folder_ / "served" / name, bytes);
  }
  static std::string HttpsUrl(const std::string& name) { return secure->base() + "/files/" + name; }
  static std::string HttpUrl(const std::string& name) { return plain->base() + "/files/" + name; }

  static inline Zerapet::Testing::HttpTestServer* plain = nullptr;
  static inline Zerapet::Testing::HttpTestServer* secure = nullptr;

 private:
  static inline Zerapet::Testing::TempDir folder_;
  static inline Zerapet::Testing::TestCertificates certificates_;
};

// GoogleTest's registration before main, once per program.
// NOLINTNEXTLINE(cert-err58-cpp)
inline ::testing::Environment* const served_files =
    ::testing::AddGlobalTestEnvironment(new ServedFiles);

}  // namespace Zerapet::Assistant::Testing
