// The single-instance lock: the named mutex that the one full instance on this
// desktop owns from before it creates its window until it exits.
#ifndef TAVOLINIX_HOST_ENTRY_SINGLE_INSTANCE_LOCK_H_
#define TAVOLINIX_HOST_ENTRY_SINGLE_INSTANCE_LOCK_H_

#include <windows.h>

#include "host/common/unique_handle.h"

namespace tavolinix {

// The mutex's name: the same object that the main window keeps open.
inline constexpr wchar_t kSingleInstanceLockName[] =
    L"Tavolinix_SingleInstance_{B8F3E2A1-7C4D-4E5F-9A1B-3D2C1E0F8A7B}";

class SingleInstanceLock {
 public:
  // Opens the named mutex, creating it when no process has it open; owns
  // nothing yet.
  SingleInstanceLock();
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
  // Releases ownership, if held, then closes the handle.
  ~SingleInstanceLock();

  // Returns false when the mutex could not be opened (another object holds
  // the name, or an elevated instance made it and this process may not use
  // it): the lock cannot decide anything then.
  bool Usable() const { return static_cast<bool>(mutex); }

  // Waits up to `milliseconds` for ownership; returns true once this process
  // owns the lock. An abandoned mutex (its owner died without releasing it)
  // counts as got: the next waiter inherits it, so a crash never blocks a
  // start. ERROR_ALREADY_EXISTS from the creation says nothing about
  // ownership and is never looked at.
  bool TryAcquire(DWORD milliseconds);

  // Returns true when this process owns the lock, and whether the previous
  // owner had died holding it.
  bool Owned() const { return owned; }
  bool InheritedFromDeadOwner() const { return abandoned; }

 private:
  UniqueKernelHandle mutex;
  // NOTE: a mutex is owned by a thread, not a process. The entry acquires it
  // and releases it on the process's first thread, which also runs the
  // message loop, so it is held for the whole run.
  bool owned = false;
  bool abandoned = false;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_SINGLE_INSTANCE_LOCK_H_
