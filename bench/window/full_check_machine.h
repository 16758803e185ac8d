// The machine the full-check benchmark runs on: a configuration document of its own with
// every check type the page runs, whose servers are one TLS server on loopback (a test CA
// made at run time, trusted in each root's "ROOT" store), and fresh environment roots made
// with vlmctl, one per run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/gui/child_process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Bench {

// The settings a root is made with.
struct RootSettings {
  // The page shows its start-up guide first and holds the full check until it is asked
  // for; otherwise the page starts the full check as soon as the document is loaded.
  bool guide_first = false;
};

class FullCheckMachine {
 public:
  explicit FullCheckMachine(std::string vlmctl);

  // False when the certificates, the server or the document could not be made; error()
  // says which.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // The document on disk (as `vlmctl check --config` reads it) and served over TLS (as
  // the window's "get_config" fetches it through the root's "ConfigUrl").
  std::string DocumentFile() const;
  std::string DocumentUrl() const;

  // A new root (its folder) with a runtime folder of its own beside it: VLM_ROOT and
  // XDG_RUNTIME_DIR for one run in `environment`. Nothing when vlmctl fails.
  std::optional<std::string> NextRoot(const RootSettings& settings,
                                      Testing::Environment& environment);

 private:
  bool Vlmctl(const std::string& root, const std::vector<std::string>& words);
  bool InstallSoftware(const std::string& root);

  std::string vlmctl_;
  Testing::TempDir base_;
  Testing::TestCertificates certificates_;
  std::optional<Testing::HttpTestServer> server_;
  std::string error_;
  int made_ = 0;
};

}  // namespace Zerapet::Bench
