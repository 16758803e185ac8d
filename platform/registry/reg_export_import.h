// Importing the .reg exports of a real Windows PC into an emulated machine,
// so that the emulation reads that PC's state where Windows would.
//
// Every file is parsed first; then all of them are applied in file order as
// one registry transaction: either every file lands or nothing does. Keys are
// written in the 64-bit view, as a 64-bit regedit writes them: an exported
// HKLM\SOFTWARE\Wow6432Node\X is what the 32-bit view of HKLM\SOFTWARE\X
// shows.
//
// HKLM\SYSTEM\CurrentControlSet is a plain key in the emulation, while on
// Windows it is a link to the ControlSetNNN that HKLM\SYSTEM\Select
// "Current" names. Exports of that ControlSetNNN are therefore written to
// CurrentControlSet; other control sets are kept under their own names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/registry/reg_file.h"
#include "platform/registry/registry.h"

namespace Zerapet::Platform {

struct RegExportFile {
  std::string name;   // how messages name the file
  std::string bytes;  // the whole file as read
};

// What one file did.
struct RegExportCounts {
  std::size_t keys_written = 0;    // key lines
  std::size_t values_written = 0;  // value lines with data
  std::size_t keys_deleted = 0;    // [-KEY] lines
  std::size_t values_deleted = 0;  // "name"=- lines
  // Key lines (of those above) of the current ControlSetNNN, written to
  // CurrentControlSet.
  std::size_t control_set_keys = 0;
};

// What the exports tell of the Windows they come from: a Wow6432Node key
// (only 64-bit Windows has one) or the machine's PROCESSOR_ARCHITECTURE.
// A 64-bit sign outweighs a 32-bit one.
struct ExportedArchitecture {
  bool is_64bit = false;
  std::size_t file = 0;  // the first file that tells
  std::string sign;      // e.g. "a Wow6432Node key", "PROCESSOR_ARCHITECTURE x86"
};

struct RegExportImportResult {
  std::vector<RegExportCounts> files;  // in the order of the files given
  // Empty when no file tells.
  std::optional<ExportedArchitecture> architecture;
  // The control set CurrentControlSet stands for: the last HKLM\SYSTEM\Select
  // "Current" of the files, else the registry's, else 1.
  std::uint32_t current_control_set = 1;
};

struct RegExportImportError {
  std::size_t file = 0;  // index of the file at fault
  RegFileError error;
};

// Imports `files` in order. On failure nothing is changed and `error` names
// the file and its line.
bool ImportMachineExports(Registry& registry, std::span<const RegExportFile> files,
                          std::uint32_t ansi_code_page, RegExportImportResult& result,
                          RegExportImportError* error);

}  // namespace Zerapet::Platform
