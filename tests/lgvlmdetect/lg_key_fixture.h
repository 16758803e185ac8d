// A fresh world for each key test: a umockdev test bed with simulated disks,
// an environment root of its own ($VLM_ROOT), a private run-time folder for
// the device mutexes ($XDG_RUNTIME_DIR), and the library loaded by path.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lgvlmdetect/lgvlmdetect.h"
#include "platform/environment_root.h"
#include "platform/shared_library.h"
#include "tests/support/lg_key_simulator.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {

// A key whose application holds `containers`.
SimulatedKey MakeKey(std::uint8_t id_seed, const std::vector<SimulatedContainer>& containers,
                     std::uint32_t max_size = 4096);

class LgKeyTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds the certificate to the user's "MY" store of the test's root.
  void Register(const Bytes& certificate);

  int Connection() { return check_connection_(); }
  int LockStatus() { return check_lock_status_(); }
  int KeyId(char* out) { return check_id_(out); }
  int CertReg() { return check_cert_reg_(); }
  // CheckKeyCertDate; `date` gets the text.
  int CertDate(std::string& date);

  TempDir temp_;
  std::unique_ptr<LgKeySimulator> simulator_;
  std::unique_ptr<Platform::EnvironmentRoot> root_;
  std::optional<Platform::SharedLibrary> library_;
  CheckKeyConnectionFunction check_connection_ = nullptr;
  CheckKeyFactoryFunction check_factory_ = nullptr;
  CheckKeyLockStatusFunction check_lock_status_ = nullptr;
  CheckKeyMTEnableFunction check_tool_ = nullptr;
  CheckKeyIdFunction check_id_ = nullptr;
  CheckKeyCertRegFunction check_cert_reg_ = nullptr;
  CheckKeyCertDateFunction check_cert_date_ = nullptr;
};

}  // namespace Zerapet::Testing
