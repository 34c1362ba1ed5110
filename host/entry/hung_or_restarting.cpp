#include "host/entry/hung_or_restarting.h"

#include <windows.h>

#include "host/common/unique_handle.h"
#include "host/common/watchdog_names.h"

namespace tavolinix {

bool HungOrRestartingPublished() {
  // Opened afresh for each look and closed at once: a handle kept open would
  // keep the event alive, still signalled, after a watchdog that died while
  // publishing, and the launch would wait on a state nobody withdraws.
  // SYNCHRONIZE is all a wait needs; a launch never sets or resets it.
  const UniqueKernelHandle event(OpenEventW(SYNCHRONIZE, FALSE, kHungOrRestartingEventName));
  if (!event) return false;
  return WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0;
}

}  // namespace tavolinix
