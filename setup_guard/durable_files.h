// Flushing files to the disk before the commit's journal says they are in
// place. A rename is only a change of the folder's entry: after a power cut
// NTFS can have replayed the renames of the commit while the new files'
// data never reached the disk, and the recovery would then finish a commit
// with files that read as zeros. MOVEFILE_WRITE_THROUGH does not help: it
// waits only for a copy across volumes.
#ifndef TAVOLINIX_SETUP_GUARD_DURABLE_FILES_H_
#define TAVOLINIX_SETUP_GUARD_DURABLE_FILES_H_

#include <string>

namespace tavolinix::setup_guard {

// Flushes the data and metadata of the file at `path` (FlushFileBuffers,
// which needs a handle with write access). Returns false on failure.
bool FlushFile(const std::wstring& path);

// Flushes every file beneath `folder`, links not followed. Returns the
// number flushed, or -1 when one could not be.
int FlushFilesBeneath(const std::wstring& folder);

}  // namespace tavolinix::setup_guard

#endif  // TAVOLINIX_SETUP_GUARD_DURABLE_FILES_H_
