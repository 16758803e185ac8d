// Where the 32-bit registry view of a 64-bit machine puts a key.
#pragma once

#include <string>
#include <vector>

namespace Zerapet::Platform::registry_impl {

enum class Hive { kLocalMachine, kUsers };

// Rewrites `path` (components below the hive) to the physical key the 32-bit
// view uses: HKLM\SOFTWARE\X becomes HKLM\SOFTWARE\Wow6432Node\X unless X is
// one of the keys both views share; under the Classes keys only a few
// subkeys move to Classes\Wow6432Node. A path that already names Wow6432Node
// stays as it is.
void RedirectTo32BitView(Hive hive, std::vector<std::u16string>& path);

}  // namespace Zerapet::Platform::registry_impl
