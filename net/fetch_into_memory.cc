#include "net/fetch_into_memory.h"

namespace Zerapet::Network {

// No HTTP agent is built into the program yet: every fetch fails exactly as
// an unreachable server does. The shared HTTP agent replaces this body.
HResult FetchIntoMemory(std::u16string_view /*url*/, std::string& bytes) {
  bytes.clear();
  return HResultFromWin32(kWinHttpCannotConnect);
}

}  // namespace Zerapet::Network
