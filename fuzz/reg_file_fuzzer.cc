// Parses arbitrary bytes as a .reg file; what parses must survive being
// written out and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/reg_file.h"

namespace {

using Zerapet::Platform::RegFile;
using Zerapet::Platform::RegFileFormat;
using Zerapet::Platform::RegFileOperation;

constexpr std::uint32_t kCodePage = 936;

bool SameOperation(const RegFileOperation& a, const RegFileOperation& b) {
  return a.kind == b.kind && a.root == b.root && a.subkey == b.subkey &&
         a.value_name == b.value_name && a.value.type == b.value.type &&
         a.value.data == b.value.data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RegFile file;
  Zerapet::Platform::RegFileError error;
  if (!Zerapet::Platform::ParseRegFile(bytes, kCodePage, file, &error)) {
    if (error.line == 0 || error.message.empty()) std::abort();
    return 0;
  }
  // Version 5 text is UTF-16 and loses nothing, so the model must come back
  // exactly. (REGEDIT4 goes through the ANSI code page, which cannot hold
  // every character.)
  file.format = RegFileFormat::kVersion5;
  const std::string written = Zerapet::Platform::WriteRegFile(file, kCodePage);
  RegFile again;
  if (!Zerapet::Platform::ParseRegFile(written, kCodePage, again, &error)) std::abort();
  if (again.operations.size() != file.operations.size()) std::abort();
  for (std::size_t i = 0; i < file.operations.size(); ++i) {
    if (!SameOperation(file.operations[i], again.operations[i])) std::abort();
  }
  // Writing is stable once the text is in regedit's own form.
  if (Zerapet::Platform::WriteRegFile(again, kCodePage) != written) std::abort();
  return 0;
}
