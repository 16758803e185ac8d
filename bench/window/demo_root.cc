/*
 * Copies the configuration document once without its appinfo element, then builds numbered roots
 * under the same temporary folder, each pointing at that one copy. The constructor must finish
 * before the first root is made, since the registry entry written there holds the copy's path. A
 * failed command ends that root and yields nothing.
 */
#include "bench/window/demo_root.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace Zerapet::Bench {
namespace {

constexpr const char* kSettingsKey = R"(HKCU\Software\Zerapet\VlmAssistant\Settings)";

}  // namespace

DemoRoots::DemoRoots(std::string vlmctl, const std::string& config_document)
    : vlmctl_(std::move(vlmctl)) {
  // Set in the body because base_ is declared after config_document_ and is not yet constructed
  // when that member is initialized.
  config_document_ = (base_ / "item.xml").string();
  std::string document = Testing::ReadFile(config_document);
  const std::size_t begin = document.find("<appinfo");
  const std::size_t end = document.find("</appinfo>");
  if (begin != std::string::npos && end != std::string::npos) {
    // The length includes the closing tag's 10 characters: begin 40 and end 100 erase 70.
    document.erase(begin, end + std::string_view("</appinfo>").size() - begin);
  }
  Testing::WriteFile(config_document_, document);
}

bool DemoRoots::Vlmctl(const std::string& root, std::vector<std::string> words) {
  std::vector<std::string> argv{vlmctl_, "--root", root};
  argv.insert(argv.end(), words.begin(), words.end());
  const Testing::CommandResult result = Testing::RunCommand(argv, {});
  if (!result.ok()) std::fprintf(stderr, "vlmctl failed: %s\n", result.err.c_str());
  return result.ok();
}

std::optional<Testing::Environment> DemoRoots::Next() {
  namespace fs = std::filesystem;
  // The number advances even when a start fails, so a half-made folder is not reused.
  const fs::path start = base_ / ("start-" + std::to_string(++made_));
  const std::string root = (start / "root").string();
  const fs::path runtime = start / "runtime";
  std::error_code error;
  fs::create_directories(runtime, error);
  if (error) return std::nullopt;
  // Mode 0700, as the XDG specification demands of a runtime directory.
  fs::permissions(runtime, fs::perms::owner_all, error);
  const bool made =
      Vlmctl(root, {"env", "init"}) &&
      Vlmctl(root, {"reg", "add", kSettingsKey, "/v", "ConfigUrl", "/t", "REG_SZ", "/d",
                    config_document_, "/f"}) &&
      Vlmctl(root, {"reg", "add", kSettingsKey, "/v", "IsFirstTime", "/t", "REG_DWORD", "/d", "0",
                    "/f"}) &&
      Vlmctl(root, {"reg", "add", kSettingsKey, "/v", "other", "/t", "REG_DWORD", "/d", "1", "/f"});
  if (!made) return std::nullopt;
  return Testing::Environment{{"VLM_ROOT", root}, {"XDG_RUNTIME_DIR", runtime.string()}};
}

}  // namespace Zerapet::Bench
