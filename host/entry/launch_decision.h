// The single-instance decision of a launch: start the one full instance, hand
// over to the running one once it can take the link, or give up.
//
// A running window counts as ready for a link only when three things hold:
// it carries the readiness mark (handoff_readiness.h), Windows does not count
// it as hung (IsHungAppWindow), and the watchdog has not published "hung or
// restarting" (hung_or_restarting.h). Even then the link goes only to a window
// that answers a probe (handoff.h).
#ifndef TAVOLINIX_HOST_ENTRY_LAUNCH_DECISION_H_
#define TAVOLINIX_HOST_ENTRY_LAUNCH_DECISION_H_

#include <windows.h>

#include "host/entry/single_instance_lock.h"

namespace tavolinix {

// How long a launch waits for the running instance to become ready (or for
// the lock) before it gives up. A start is plugins, engine and first frame:
// under a burst of ten launches on a two-core machine the slowest seen took
// a few seconds, and a till's first start after boot reads everything from a
// cold disk. Thirty seconds is well above both, and still short enough that a
// start stuck for good is reported while someone is looking.
inline constexpr DWORD kReadyWaitBoundMs = 30000;

// How often a waiting launch looks for a ready instance. The look-ups are a
// few cheap calls; between them the launch sleeps in the wait on the lock.
inline constexpr DWORD kReadyPollIntervalMs = 20;

// Who started this launch: the watchdog, as its restart of the instance, or
// anyone else (the shell, a link, autostart, a person).
enum class LaunchOrigin { kOrdinary, kWatchdogRestart };

// Returns this process's origin, and takes the watchdog's mark out of its
// environment, so that nothing it starts inherits it.
LaunchOrigin TakeLaunchOrigin();

struct LaunchDecision {
  enum class Outcome {
    kStartHere,        // this process owns the lock: start fully
    kHandedOver,       // the link went to a running instance that kept running
    kNoReadyInstance,  // the bound passed without a ready instance or the lock
    kInstanceMoreElevated,  // the ready instance runs elevated above this launch: no link can reach it
    kLinkUnconfirmed,  // the link call outlived its bound: the link may not have arrived, and is not resent
  };
  Outcome outcome = Outcome::kStartHere;
  // Why, for the record: the launch waited for an instance to become ready or
  // for the lock; handed over to an instance that then turned out to be
  // closing; took the lock from an owner that died holding it; handed over to
  // an instance that does not take the lock (an older Tavolinix); or found
  // the lock unusable and fell back to the window lookup alone; met an
  // instance that did not answer (hung, or busy past the probe's bound); or
  // waited while the watchdog held the instance as hung or restarting.
  bool waited = false;
  bool metClosingInstance = false;
  bool lockFromDeadOwner = false;
  bool handedToInstanceWithoutLock = false;
  bool lockUnusable = false;
  bool metUnansweringInstance = false;
  bool waitedForRestart = false;
};

// Decides what this launch does, with `lock` not yet owned.
// A lock this process may not open (a Tavolinix of an older build, elevated,
// made it) still gets the bounded wait for the readiness mark: only a ready
// window is handed a link. No link is handed to an instance more elevated
// than this launch: Windows' User Interface Privilege Isolation would drop the
// link plugin's message, and the launch would exit 0 with the link lost. On kStartHere the
// lock is owned (unless it is unusable) and stays so for as long as `lock`
// lives. Hands over only to a ready window that answers the probe, and counts
// the handoff done when the window still carries the mark afterwards; a
// window that loses it meanwhile was closing, and the launch goes on waiting.
// While "hung or restarting" is published an ordinary launch leaves the lock
// to the watchdog's restart (`origin` kWatchdogRestart), which takes it as
// soon as it is free, and the bound counts afresh from the moment it is
// withdrawn. A link call that outlives its bound ends the decision: that
// link is not sent again, to this instance or any other.
LaunchDecision DecideLaunch(const wchar_t* title, SingleInstanceLock& lock,
                            LaunchOrigin origin = LaunchOrigin::kOrdinary);

// Returns whether the process of a window runs more elevated than this one.
using ElevationCheck = bool (*)(HWND window);

// Puts `replacement` in place of the real check (RunsAboveThisProcess) and
// returns the one it replaced, which the caller puts back when done. NOTE:
// Wine has no elevation; tests use this to see the decision's path.
ElevationCheck ReplaceElevationCheck(ElevationCheck replacement);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_LAUNCH_DECISION_H_
