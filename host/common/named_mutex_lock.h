// NamedMutexLock: ownership of a named mutex that processes share, released
// when the object goes.
#ifndef TAVOLINIX_HOST_COMMON_NAMED_MUTEX_LOCK_H_
#define TAVOLINIX_HOST_COMMON_NAMED_MUTEX_LOCK_H_

#include <windows.h>

#include "host/common/unique_handle.h"
#include "host/common/user_mutex.h"

namespace tavolinix {

// NOTE: a mutex is owned by a thread, not a process: acquire and release
// (that is, destroy this object) on the same thread.
class NamedMutexLock {
 public:
  // Opens the named mutex, creating it when no process has it open, usable
  // by elevated and non-elevated processes of the user alike; owns nothing
  // yet.
  explicit NamedMutexLock(const wchar_t* name) : mutex(OpenOrCreateUserMutex(name)) {}
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;
  // Releases ownership, if held, then closes the handle. Without the release
  // the thread's end would abandon it, which the next waiter also accepts.
  ~NamedMutexLock() {
    if (owned) (void)ReleaseMutex(mutex.Get());
  }

  // Returns false when the mutex could not be opened (another object holds
  // the name, or its security does not let this process use it).
  bool Usable() const { return static_cast<bool>(mutex); }

  // Waits up to `milliseconds` for ownership; returns true once this thread
  // owns the lock. An abandoned mutex (its owner died without releasing it)
  // counts as got: the next waiter inherits it, so a crash never blocks
  // anyone for good. ERROR_ALREADY_EXISTS from the creation says nothing
  // about ownership and is never looked at.
  bool TryAcquire(DWORD milliseconds) {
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

  // Returns true when this thread owns the lock, and whether the previous
  // owner had died holding it.
  bool Owned() const { return owned; }
  bool InheritedFromDeadOwner() const { return abandoned; }

 private:
  UniqueKernelHandle mutex;
  bool owned = false;
  bool abandoned = false;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_NAMED_MUTEX_LOCK_H_
