// What a launch reads of the watchdog: whether it has published that the
// running instance is hung or being restarted.
#ifndef TAVOLINIX_HOST_ENTRY_HUNG_OR_RESTARTING_H_
#define TAVOLINIX_HOST_ENTRY_HUNG_OR_RESTARTING_H_

namespace tavolinix {

// Returns true while the watchdog's "hung or restarting" event is signalled.
// No event (no watchdog, or one that has ended) means nothing is published.
bool HungOrRestartingPublished();

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_HUNG_OR_RESTARTING_H_
