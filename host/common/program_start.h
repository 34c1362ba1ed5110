// Starting one of Tavolinix's own programs from another: the host starts its
// watchdog, the watchdog starts the host again.
#ifndef TAVOLINIX_HOST_COMMON_PROGRAM_START_H_
#define TAVOLINIX_HOST_COMMON_PROGRAM_START_H_

#include <windows.h>

#include <string>

#include "host/common/unique_handle.h"

namespace tavolinix {

// Starts `executable`, a full path, with no arguments, inheriting no handle
// of the caller's, and with null standard handles and no console, as the
// shell starts a program. Returns its process handle, or a null one with the
// error in `error`.
UniqueKernelHandle StartProgramByFullPath(const std::wstring& executable, DWORD& error);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_PROGRAM_START_H_
