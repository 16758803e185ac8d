// The version and digest test of a file that control and file entries
// share.
#pragma once

#include <string_view>

#include "engine/check_fix.h"

namespace Zerapet::Assistant {

// Tests the file at the Windows path `windows_path` against the entry's
// "version" (see version_requirement.h), "md5" and "sha1" attributes; empty
// attributes are not tested. 2 when it passes; 1 when a test fails or a
// version is required of a file that has none; -2 when the path names no
// file (missing, a folder, or a path that cannot be mapped).
CheckResult CheckFileAgainstEntry(std::u16string_view windows_path, const ConfigEntry& entry);

}  // namespace Zerapet::Assistant
