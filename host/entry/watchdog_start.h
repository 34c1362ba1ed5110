// Starting the watchdog of this instance (watchdog/), and what changes in how
// this instance's crashes end once one watches it.
#ifndef TAVOLINIX_HOST_ENTRY_WATCHDOG_START_H_
#define TAVOLINIX_HOST_ENTRY_WATCHDOG_START_H_

#include <string>

namespace tavolinix {

// Returns true when this process runs elevated (as administrator): such an
// instance gets no watchdog and no restart, since anything it started again
// would run elevated too, unasked.
bool RunsElevated();

// Starts "Tavolinix Watchdog.exe" from this executable's folder, by its full
// path, with no arguments and no inherited handles, and turns off Windows'
// own crash and hang handling that would race it (error boxes, WER's dialog,
// WER's restart). Returns an empty text when it started, otherwise the
// reason for the log. A watchdog already running for this session takes
// this instance on; the one started here then exits at once.
std::string StartWatchdog();

// Turns off Windows' own crash and hang handling that would race a watchdog,
// as StartWatchdog does once it has started one: for an instance that the
// watchdog started itself, and so watches from its first moment.
void LeaveCrashesToWatchdog();

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_WATCHDOG_START_H_
