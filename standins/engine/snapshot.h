// The `snapshot` line: the state of the host's top-level window and of the
// process around it, as far as Win32 (and Wine) can tell.
#ifndef TAVOLINIX_STANDINS_ENGINE_SNAPSHOT_H_
#define TAVOLINIX_STANDINS_ENGINE_SNAPSHOT_H_

#include <windows.h>

namespace standin {

// Writes a `snapshot` line for `topLevel`, whose content is `view`.
void RecordSnapshot(HWND topLevel, HWND view);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_SNAPSHOT_H_
