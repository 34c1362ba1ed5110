// Whether the watchdog may start Tavolinix again: not while another launch
// holds the single-instance lock and is becoming the instance itself.
#ifndef TAVOLINIX_WATCHDOG_INSTANCE_LOCK_H_
#define TAVOLINIX_WATCHDOG_INSTANCE_LOCK_H_

namespace tavolinix {

// Returns true while a live process owns the single-instance lock: another
// launch is becoming the instance, and the watchdog starts nothing.
bool SingleInstanceLockHeld();

}  // namespace tavolinix

#endif  // TAVOLINIX_WATCHDOG_INSTANCE_LOCK_H_
