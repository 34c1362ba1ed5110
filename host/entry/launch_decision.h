// The single-instance decision of a launch: start the one full instance, hand
// over to the running one once it can take the link, or give up.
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

struct LaunchDecision {
  enum class Outcome {
    kStartHere,        // this process owns the lock: start fully
    kHandedOver,       // the link went to a running instance that kept running
    kNoReadyInstance,  // the bound passed without a ready instance or the lock
  };
  Outcome outcome = Outcome::kStartHere;
  // Why, for the record: the launch waited for an instance to become ready or
  // for the lock; handed over to an instance that then turned out to be
  // closing; took the lock from an owner that died holding it; handed over to
  // an instance that does not take the lock (an older Tavolinix); or found
  // the lock unusable and fell back to the window lookup alone.
  bool waited = false;
  bool metClosingInstance = false;
  bool lockFromDeadOwner = false;
  bool handedToInstanceWithoutLock = false;
  bool lockUnusable = false;
};

// Decides what this launch does, with `lock` not yet owned. On kStartHere the
// lock is owned (unless it is unusable) and stays so for as long as `lock`
// lives. Hands over, with the handoff's calls unchanged, only to a window
// that carries the readiness mark and still carries it afterwards; a window
// that loses it meanwhile was closing, and the launch goes on waiting.
LaunchDecision DecideLaunch(const wchar_t* title, SingleInstanceLock& lock);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_LAUNCH_DECISION_H_
