#include "engine/expand_path.h"

#include <cstddef>
#include <utility>

#include "platform/current_environment.h"

namespace Zerapet::Assistant {
namespace {

constexpr std::size_t kPathBufferChars = 260;  // MAX_PATH, terminator included

}  // namespace

std::u16string ExpandPath(std::u16string_view path) {
  if (path.empty()) return std::u16string(path);
  const Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return {};
  Platform::ExpandResult expanded = root->environment().Expand(path, kPathBufferChars);
  if (!expanded.fits) return {};
  return std::move(expanded.text);
}

}  // namespace Zerapet::Assistant
