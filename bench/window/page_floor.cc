#include "bench/window/page_floor.h"

#include <nlohmann/json.hpp>
#include <regex>

#include "engine/config_document.h"
#include "tests/support/temp_dir.h"

namespace Zerapet::Bench {

std::optional<PageFloor> CountFloor(const std::string& page_script, const std::string& document) {
  PageFloor floor;
  const std::string script = Testing::ReadFile(page_script);
  const std::size_t list = script.find("var NAMED_CHECKS = [");
  const std::size_t list_end = script.find("];", list);
  if (list == std::string::npos || list_end == std::string::npos) return std::nullopt;
  const std::string checks = script.substr(list, list_end - list);
  const std::regex check_entry(R"(\{\s*type:\s*'([a-z_]+)')");
  for (auto entry = std::sregex_iterator(checks.begin(), checks.end(), check_entry);
       entry != std::sregex_iterator(); ++entry) {
    floor.steps.push_back(nlohmann::json((*entry)[1].str()).dump());
    ++floor.named_checks;
  }
  std::smatch delay;
  if (!std::regex_search(script, delay, std::regex(R"(var STEP_DELAY_MS = (\d+);)"))) {
    return std::nullopt;
  }
  floor.step_delay_ms = std::stoi(delay[1].str());

  Assistant::ClearConfigDocument();
  if (!Assistant::ParseConfigDocument(Testing::ReadFile(document))) return std::nullopt;
  floor.items = static_cast<int>(Assistant::GetItemCount());
  // No item is only for 64-bit Windows, so each item's page index is its position.
  for (std::size_t i = 0; i < Assistant::GetItemCount(); ++i) {
    if (Assistant::GetItemAt(i)->GetAttribute("cls") == "key") continue;
    floor.steps.push_back(std::to_string(i));
    ++floor.items_checked;
  }
  Assistant::ClearConfigDocument();
  if (floor.named_checks == 0 || floor.step_delay_ms <= 0) return std::nullopt;
  return floor;
}

}  // namespace Zerapet::Bench
