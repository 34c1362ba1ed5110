// The single-instance lock: the named mutex that the one full instance on this
// desktop owns from before it creates its window until it exits.
#ifndef TAVOLINIX_HOST_ENTRY_SINGLE_INSTANCE_LOCK_H_
#define TAVOLINIX_HOST_ENTRY_SINGLE_INSTANCE_LOCK_H_

#include "host/common/app_constants.h"
#include "host/common/named_mutex_lock.h"

namespace tavolinix {

// The entry acquires it and releases it on the process's first thread, which
// also runs the message loop, so it is held for the whole run. Unusable (an
// elevated instance made it and this process may not use it), it decides
// nothing and the launch falls back to the window lookup.
class SingleInstanceLock : public NamedMutexLock {
 public:
  SingleInstanceLock() : NamedMutexLock(kSingleInstanceLockName) {}
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_SINGLE_INSTANCE_LOCK_H_
