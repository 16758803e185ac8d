#include "probes/resolve_export.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/current_environment.h"
#include "probes/pe_exports.h"
#include "probes/system_module_emulation.h"

namespace Zerapet::System {
namespace {

// The module's file name: Windows appends ".dll" to a name without an
// extension.
std::u16string ModuleFileName(std::u16string_view name) {
  std::u16string file(name);
  const std::size_t slash = file.find_last_of(u"\\/");
  const std::size_t dot = file.find_last_of(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) {
    file += u".dll";
  }
  return file;
}

// The module's image in the emulated system folder (after WOW64 redirection
// for the calling thread), when the name is a bare file name found there.
std::optional<std::filesystem::path> SystemFolderImage(std::u16string_view file) {
  if (file.find_first_of(u"\\/:") != std::u16string_view::npos) return std::nullopt;
  Platform::EnvironmentRoot* root = Platform::CurrentEnvironment();
  if (root == nullptr) return std::nullopt;
  const auto system_root = root->environment().Get(u"SystemRoot");
  if (!system_root) return std::nullopt;
  const auto path = root->MapPath(*system_root + u"\\system32\\" + std::u16string(file));
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
  return path;
}

}  // namespace

ExportAddress ResolveExport(std::u16string_view module_name, std::string_view export_name) {
  if (module_name.empty() || export_name.empty()) return nullptr;
  const std::u16string file = ModuleFileName(module_name);
  if (const auto image = SystemFolderImage(file)) {
    std::vector<std::string> exports;
    if (!GetPeExportNames(*image, exports) ||
        std::find(exports.begin(), exports.end(), export_name) == exports.end()) {
      return nullptr;
    }
    return FindEmulatedSystemFunction(file, export_name);
  }
  // A library of the host; like LoadLibrary without FreeLibrary, the
  // reference is kept so that the address stays valid.
  auto library = Platform::SharedLibrary::FindLoaded(module_name);
  if (!library) library = Platform::SharedLibrary::Load(module_name);
  if (!library) return nullptr;
  const ExportAddress address = library->Find(export_name);
  library->KeepLoaded();
  return address;
}

}  // namespace Zerapet::System
