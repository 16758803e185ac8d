// Fresh environment roots for measuring the assistant's start-up: each made with vlmctl from
// the default profile, configured with the demo document, and set so that the page starts
// the full check at once (no guide: not the first start, a user without a key).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/gui/child_process.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Bench {

class DemoRoots {
 public:
  // The roots take a copy of `config_document` without its update offer, whose question
  // at start would hold the full check.
  DemoRoots(std::string vlmctl, const std::string& config_document);

  // A new root and a runtime folder of its own (so that no earlier start's instance lock
  // counts): VLM_ROOT and XDG_RUNTIME_DIR for one start. Nothing when vlmctl fails.
  std::optional<Testing::Environment> Next();

 private:
  bool Vlmctl(const std::string& root, std::vector<std::string> words);

  std::string vlmctl_;
  std::string config_document_;
  Testing::TempDir base_;
  int made_ = 0;
};

}  // namespace Zerapet::Bench
