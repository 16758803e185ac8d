// SoftHSM 2 tokens made for one test or benchmark: a configuration and a
// token folder of its own in a temporary folder, tokens made with
// softhsm2-util, certificates (made with OpenSSL) written with pkcs11-tool.
#pragma once

#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"

namespace Zerapet::Testing {

// A self-signed certificate, DER, valid until `not_after` (UTC, in the form
// "YYYYMMDDhhmmssZ").
std::string MakeCertificate(std::string_view not_after);

class SoftHsmTokens {
 public:
  // Points SOFTHSM2_CONF of this process (and of the programs it starts) at
  // the new configuration; puts the previous value back when it goes.
  SoftHsmTokens();
  ~SoftHsmTokens();
  SoftHsmTokens(const SoftHsmTokens&) = delete;
  SoftHsmTokens& operator=(const SoftHsmTokens&) = delete;

  // A new initialised token; false (with the tool's output in `error`) when
  // that fails.
  bool AddToken(const std::string& label);
  // Writes a certificate object (public, on the token) to the token.
  bool AddCertificate(const std::string& token_label, std::string_view der);

  const std::string& error() const { return error_; }
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TempDir folder_;
  std::string previous_conf_;
  bool had_conf_ = false;
  int objects_ = 0;
  std::string error_;
};

// SoftHSM's PKCS #11 library.
std::string SoftHsmModulePath();

}  // namespace Zerapet::Testing
