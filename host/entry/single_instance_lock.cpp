#include "host/entry/single_instance_lock.h"

namespace tavolinix {

SingleInstanceLock::SingleInstanceLock()
    : mutex(CreateMutexW(nullptr, FALSE, kSingleInstanceLockName)) {}

SingleInstanceLock::~SingleInstanceLock() {
  // From the owning thread, as ReleaseMutex requires; process exit would
  // abandon it otherwise, which the next launch also accepts.
  if (owned) (void)ReleaseMutex(mutex.Get());
}

bool SingleInstanceLock::TryAcquire(DWORD milliseconds) {
  if (owned || !mutex) return owned;
  switch (WaitForSingleObject(mutex.Get(), milliseconds)) {
    case WAIT_ABANDONED:
      abandoned = true;
      owned = true;
      break;
    case WAIT_OBJECT_0:
      owned = true;
      break;
    default:  // WAIT_TIMEOUT, or WAIT_FAILED on a handle that cannot be waited on
      break;
  }
  return owned;
}

}  // namespace tavolinix
