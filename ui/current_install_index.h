// The page index of the item whose download runs now (-1: none, or the
// assistant's own update). Set by item repair and installation, read by the
// item download progress reporter on the download's thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace Zerapet::UI {

inline std::atomic<std::int32_t> CurrentInstallIndex{-1};

}  // namespace Zerapet::UI
