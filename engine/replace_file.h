// Putting a new file in the place of an old one that may be in use, as the
// file fix installs its downloads.
#pragma once

#include <string_view>

#include "common/error_codes.h"

namespace Zerapet::Assistant {

// Moves the file `source` onto `target` (both Windows paths). A target in
// use that cannot be deleted is first renamed to target + ".old" (an older
// ".old" deleted), and that ".old" file is queued for deletion at the next
// restart; when even the rename fails, the move itself is queued for the
// next restart. 0 done; 1 done at the next restart; E_FAIL when the source
// does not exist; the error of the final rename otherwise.
HResult ReplaceFile(std::u16string_view target, std::u16string_view source);

}  // namespace Zerapet::Assistant
