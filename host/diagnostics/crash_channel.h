// The instance's end of the crash channel to its watchdog
// (host/common/watchdog_protocol.h): the shared block and its events,
// prepared at start, the orderly-end flag, and the hand-over of a crash.
#ifndef TAVOLINIX_HOST_DIAGNOSTICS_CRASH_CHANNEL_H_
#define TAVOLINIX_HOST_DIAGNOSTICS_CRASH_CHANNEL_H_

#include <windows.h>

namespace tavolinix {

// Creates this process's block and events; returns false when it cannot (a
// watchdog then cannot take this instance on). Call it once, early, on a
// sound heap. Nothing is ever released: the objects live as long as the
// process, for its crash paths.
bool OpenCrashChannel();

// Tells the watchdog that this instance ends in an orderly way: its end is
// not restarted. Safe on any thread; nothing without a channel.
void MarkOrderlyEnd();

// Hands the calling thread's crash to the watching watchdog, if one watches,
// and waits for it with a bound. Returns true when the watchdog wrote the
// dump (it then ends the process, and this returns only if it failed to);
// false when the crash is still to be dumped here. Uses no heap.
bool HandCrashToWatchdog(EXCEPTION_POINTERS* exception);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_CRASH_CHANNEL_H_
