// File operations that wait for the next restart of Windows
// (MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT): kept, as Windows keeps them,
// in the REG_MULTI_SZ value PendingFileRenameOperations under
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager, as pairs of
// strings: the source "\??\C:\..." and the destination, "!\??\C:\..." to
// replace an existing file, "\??\C:\..." to move only onto nothing, or the
// empty string to delete the source.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Zerapet::System {

struct PendingRename {
  std::u16string source;       // a Windows path, without the "\??\" prefix
  std::u16string destination;  // likewise; empty to delete the source
  bool replace_existing = false;
};

// Queues moving `source` onto `destination` at the next restart, replacing
// what is there; an empty `destination` queues deleting `source`. False when
// the value cannot be written.
bool QueueRenameAtRestart(std::u16string_view source, std::u16string_view destination);

// The operations queued, in order; a damaged value gives what can be read.
std::vector<PendingRename> ReadPendingRenames();

// What a restart does with the queue: each operation in order on the files
// of the current environment root (one that cannot be done is skipped, as
// Windows skips it), then the value is removed. Answers how many were done.
std::size_t ApplyPendingRenames();

}  // namespace Zerapet::System
