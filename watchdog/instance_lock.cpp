#include "watchdog/instance_lock.h"

#include <windows.h>

#include "host/common/app_constants.h"
#include "host/common/unique_handle.h"

namespace tavolinix {

bool SingleInstanceLockHeld() {
  const UniqueKernelHandle lock(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kSingleInstanceLockName));
  if (!lock) return false;  // no instance has it open
  switch (WaitForSingleObject(lock.Get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      // Free, or left by a dead owner: let go at once, for the start to take.
      (void)ReleaseMutex(lock.Get());
      return false;
    case WAIT_TIMEOUT: return true;
    default: return false;  // cannot be waited on: nothing to learn from it
  }
}

}  // namespace tavolinix
