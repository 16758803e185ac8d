// Registration files (.reg): the text form regedit and reg.exe read and
// write. Two formats exist: "Windows Registry Editor Version 5.00" (UTF-16LE
// with a byte-order mark when Windows writes it; UTF-8 is accepted too) and
// "REGEDIT4" (the system ANSI code page).
//
// Parsing is kept apart from the registry: ParseRegFile turns bytes into a
// list of operations, WriteRegFile turns such a list back into bytes, and
// ImportRegFile / ExportRegFile connect them to a Registry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_codes.h"
#include "platform/registry/registry.h"

namespace Zerapet::Platform {

enum class RegFileFormat : std::uint32_t {
  kVersion5,  // "Windows Registry Editor Version 5.00", UTF-16LE with BOM
  kRegedit4,  // "REGEDIT4", ANSI code page
};

struct RegFileOperation {
  enum class Kind : std::uint32_t {
    kCreateKey,    // [HKEY_...\path]: creates the key; later values go to it
    kDeleteKey,    // [-HKEY_...\path]: deletes the key and everything below
    kSetValue,     // "name"=data (an empty name is the default value, @)
    kDeleteValue,  // "name"=-
  };
  Kind kind = Kind::kCreateKey;
  RegistryRoot root = RegistryRoot::kLocalMachine;
  std::u16string subkey;      // below the root, without leading or trailing '\'
  std::u16string value_name;  // kSetValue, kDeleteValue
  RegistryValue value;        // kSetValue: data as stored (strings UTF-16LE)
  std::uint32_t line = 0;     // 1-based line the operation starts on (0 when built in code)
};

struct RegFile {
  RegFileFormat format = RegFileFormat::kVersion5;
  std::vector<RegFileOperation> operations;  // in file order
};

struct RegFileError {
  std::uint32_t line = 0;  // 1-based; 0 when the problem is not tied to a line
  std::string message;     // one line of English, without the line number
};

// "line 7: <message>" (or just the message when no line is known).
std::string FormatRegFileError(const RegFileError& error);

// Parses a whole file. The encoding is told by the byte-order mark (UTF-16LE
// or UTF-8) or, without one, by the header: "REGEDIT4" is read in
// `ansi_code_page`, a version 5 header as UTF-8. In REGEDIT4 files the data
// of hex(2) and hex(7) values are ANSI bytes and are converted to UTF-16LE,
// as regedit does. On failure `out` is left empty and `error` (optional)
// names the line and the fault.
bool ParseRegFile(std::string_view bytes, std::uint32_t ansi_code_page, RegFile& out,
                  RegFileError* error);

// Writes the operations exactly as regedit lays them out: header, a blank
// line before each key, CRLF line ends, long hex data wrapped with ",\" and
// two blanks, and a blank line at the end. Version 5 is UTF-16LE with BOM,
// REGEDIT4 is text in `ansi_code_page`.
std::string WriteRegFile(const RegFile& file, std::uint32_t ansi_code_page);

// Parses `bytes` completely, then applies every operation in one registry
// transaction: on any failure nothing is changed and `error` names the line.
// `view_access` carries the WOW64 view flag used to open keys. Keys under the
// registry's current HKLM\SYSTEM\ControlSetNNN are written to
// CurrentControlSet, as Windows' link between them would (control_set.h).
bool ImportRegFile(Registry& registry, std::string_view bytes, std::uint32_t ansi_code_page,
                   std::uint32_t view_access, RegFileError* error);
inline bool ImportRegFile(Registry& registry, std::string_view bytes, std::uint32_t ansi_code_page,
                          RegFileError* error) {
  return ImportRegFile(registry, bytes, ansi_code_page, reg_access::kWow64_64Key, error);
}

// Applies the operations of a parsed file in order, inside whatever
// transaction the caller runs (none of its own). On failure `error` names
// the line of the operation that failed.
Win32Error ApplyRegFile(Registry& registry, const RegFile& file, std::uint32_t view_access,
                        RegFileError& error);

// Exports `root\subkey` with all its subkeys (depth first, in enumeration
// order) and values (in enumeration order). ERROR_FILE_NOT_FOUND when the key
// does not exist.
Win32Error ExportRegFile(Registry& registry, RegistryRoot root, std::u16string_view subkey,
                         RegFileFormat format, std::uint32_t ansi_code_page,
                         std::uint32_t view_access, std::string& bytes);

}  // namespace Zerapet::Platform
