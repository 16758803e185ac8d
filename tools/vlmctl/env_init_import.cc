#include "tools/vlmctl/env_init_import.h"

#include <ostream>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/folder_additions.h"
#include "platform/machine_profiles.h"
#include "platform/registry/reg_export_import.h"

namespace Zerapet::Vlmctl {
namespace {

constexpr const char* kPrefix = "vlmctl env init: ";

const char* Plural(std::size_t count, const char* one, const char* many) {
  return count == 1 ? one : many;
}

void PrintSummary(std::ostream& out, const std::string& name,
                  const Platform::RegExportCounts& counts, std::uint32_t control_set) {
  out << "imported " << name << ": " << counts.keys_written << " "
      << Plural(counts.keys_written, "key", "keys") << " and " << counts.values_written << " "
      << Plural(counts.values_written, "value", "values") << " written, " << counts.keys_deleted
      << " " << Plural(counts.keys_deleted, "key", "keys") << " and " << counts.values_deleted
      << " " << Plural(counts.values_deleted, "value", "values") << " deleted\n";
  if (counts.control_set_keys != 0) {
    out << "  " << counts.control_set_keys << " " << Plural(counts.control_set_keys, "key", "keys")
        << " of ControlSet" << (control_set < 100 ? "0" : "") << (control_set < 10 ? "0" : "")
        << control_set << " (the current control set) written to CurrentControlSet\n";
  }
}

// The public profiles of a machine of that width, as "a, b and c".
std::string ProfilesOfWidth(bool is_64bit) {
  std::vector<std::string> names;
  for (const Platform::MachineProfileInfo& profile : Platform::ListMachineProfiles()) {
    Platform::ProfileArchitecture architecture;
    if (Platform::ReadProfileArchitecture(profile.name, architecture, nullptr) &&
        architecture.machine_is_64bit == is_64bit) {
      names.push_back(profile.name);
    }
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// Exports of a 64-bit Windows in a 32-bit profile (or the other way) put the
// 32-bit programs' keys where the assistant does not read them: said, not
// refused, since the root may be wanted as it is.
void WarnOfOtherWidth(Context& context, const std::vector<Platform::RegExportFile>& exports,
                      const Platform::RegExportImportResult& result,
                      const Platform::EnvironmentRoot& root) {
  const auto& architecture = result.architecture;
  if (!architecture || architecture->is_64bit == root.settings().machine_is_64bit) return;
  const char* width = architecture->is_64bit ? "64-bit" : "32-bit";
  context.err() << kPrefix << "warning: " << exports[architecture->file].name << " comes from a "
                << width << " Windows (" << architecture->sign << ") but profile "
                << root.settings().profile << " is "
                << (architecture->is_64bit ? "32-bit" : "64-bit")
                << ": the registry's 32-bit and 64-bit views are not where that PC has them, "
                   "so the audit may differ from it\n";
  const std::string profiles = ProfilesOfWidth(architecture->is_64bit);
  if (!profiles.empty()) {
    context.err() << kPrefix << "profiles of a " << width
                  << " Windows (--profile NAME): " << profiles << "\n";
  }
}

}  // namespace

int InitFromExports(Context& context, const Platform::CreateOptions& options,
                    const std::vector<std::string>& files) {
  std::vector<Platform::RegExportFile> exports;
  for (const std::string& file : files) {
    Platform::RegExportFile read{file, {}};
    if (Failed(Platform::ReadWholeFile(file, Platform::file_attribute::kNormal, read.bytes))) {
      context.err() << kPrefix << "cannot read " << file << "; no environment root was made\n";
      return 1;
    }
    exports.push_back(std::move(read));
  }

  // The files are imported before the root is marked finished: a root
  // whose import fails, or is cut short, is never taken for a finished one.
  Platform::RegExportImportResult result;
  bool import_failed = false;
  const auto fill = [&](Platform::EnvironmentRoot& root, std::string* error) {
    Platform::RegExportImportError import_error;
    if (Platform::ImportMachineExports(root.registry(), exports, root.settings().ansi_code_page,
                                       result, &import_error)) {
      return true;
    }
    *error =
        exports[import_error.file].name + ": " + Platform::FormatRegFileError(import_error.error);
    import_failed = true;
    return false;
  };
  const Platform::FolderAdditions additions(context.root_directory());
  std::string error;
  auto root = Platform::EnvironmentRoot::Create(context.root_directory(), options, &error, fill);
  if (!root) {
    context.err() << kPrefix << error << "\n";
    // Only a root this command began and filled is taken away: anything
    // else in the folder (an existing root, or one another program is
    // making) is not this command's.
    if (!import_failed) return 1;
    std::string why;
    if (additions.RemoveAdded(&why)) {
      context.err() << kPrefix << "nothing was imported and the new root was removed\n";
    } else {
      context.err() << kPrefix << "the half-made root could not be removed: " << why << "\n";
    }
    return 1;
  }
  context.out() << "made environment root " << root->directory().string() << " from profile "
                << root->settings().profile << "\n";
  for (std::size_t index = 0; index < exports.size(); ++index) {
    PrintSummary(context.out(), exports[index].name, result.files[index],
                 result.current_control_set);
  }
  WarnOfOtherWidth(context, exports, result, *root);
  return 0;
}

}  // namespace Zerapet::Vlmctl
