/*
 * Connects each test to the built library and to simulated hardware. SetUp starts the simulator,
 * creates the root, points the environment variables at the test's folders and then looks up the
 * seven exports. Tests attach keys made by MakeKey and call through the stored pointers.
 */
#include "tests/lgvlmdetect/lg_key_fixture.h"

#include <cstdlib>
#include <cstring>

#include "common/utf.h"
#include "platform/certificate_store.h"

namespace Zerapet::Testing {

SimulatedKey MakeKey(std::uint8_t id_seed, const std::vector<SimulatedContainer>& containers,
                     std::uint32_t max_size) {
  SimulatedKey key;
  for (std::size_t i = 0; i < key.card.key_id.size(); ++i) {
    // The ID counts up from the seed: 0xC0 gives c0, c1 and so on to cf.
    key.card.key_id[i] = static_cast<std::uint8_t>(id_seed + i);
  }
  key.card.files = BuildCardFiles(containers, max_size);
  return key;
}

void LgKeyTest::SetUp() {
  ASSERT_TRUE(LgKeySimulator::Available()) << "run this program under umockdev-wrapper";
  simulator_ = std::make_unique<LgKeySimulator>();
  std::string error;
  root_ = Platform::EnvironmentRoot::Create(temp_ / "root", {}, &error);
  ASSERT_NE(root_, nullptr) << error;
  std::filesystem::create_directories(temp_ / "run");
  setenv("VLM_ROOT", (temp_ / "root").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (temp_ / "run").c_str(), 1);
  setenv("TZ", "UTC", 1);
  // Programs the tests start run under the preload too.
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
  library_ = Platform::SharedLibrary::Load(Utf8ToUtf16(LGVLMDETECT_LIBRARY));
  ASSERT_TRUE(library_.has_value());
  const auto find = [this](const char* name, auto& function) {
    // The cast takes its type from the member passed in. A failed ASSERT leaves only this lambda,
    // so SetUp goes on to the next name.
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library_->Find(name));
    ASSERT_NE(function, nullptr) << name;
  };
  find("CheckKeyConnection", check_connection_);
  find("CheckKeyFactory", check_factory_);
  find("CheckKeyLockStatus", check_lock_status_);
  find("CheckKeyMTEnable", check_tool_);
  find("CheckKeyId", check_id_);
  find("CheckKeyCertReg", check_cert_reg_);
  find("CheckKeyCertDate", check_cert_date_);
}

void LgKeyTest::TearDown() {
  simulator_.reset();
  unsetenv("VLM_ROOT");
  unsetenv("XDG_RUNTIME_DIR");
}

void LgKeyTest::Register(const Bytes& certificate) {
  ASSERT_EQ(Platform::AddToUserCertificateStore(root_->registry(), u"MY", certificate),
            Win32Error::kSuccess);
}

int LgKeyTest::CertDate(std::string& date) {
  char text[128];
  // With this filler a missing terminator shows up in the text instead of passing for an empty
  // date.
  std::memset(text, 'x', sizeof(text));
  const int result = check_cert_date_(text);
  date = std::string(text, strnlen(text, sizeof(text)));
  return result;
}

}  // namespace Zerapet::Testing
