#include "host/entry/launch_decision.h"

#include <utility>

#include "host/common/handoff_readiness.h"
#include "host/common/watchdog_names.h"
#include "host/entry/handoff.h"
#include "host/entry/hung_or_restarting.h"
#include "host/entry/instance_elevation.h"

namespace tavolinix {

namespace {

using Outcome = LaunchDecision::Outcome;

ElevationCheck runsAboveThisProcess = &RunsAboveThisProcess;

// What became of an attempt to hand over to a ready window.
enum class Attempt {
  kDecided,       // the decision is made (handed over, refused, or link unconfirmed)
  kClosing,       // the window lost its mark during the handoff: it was closing
  kNotAnswering,  // the window did not answer the probe: nothing was sent
};

// Returns the deadline of a wait that starts now.
ULONGLONG DeadlineFromNow() { return GetTickCount64() + kReadyWaitBoundMs; }

// Returns true when `running` (which may be null) carries the readiness mark
// and Windows does not count it as hung; notes a hung one in `decision`.
// The third condition, the watchdog's, is checked once per look by the
// callers, before any window.
bool CountsAsReady(HWND running, LaunchDecision& decision) {
  if (running == nullptr || !IsReadyForHandoff(running)) return false;
  if (IsHungAppWindow(running)) {
    decision.metUnansweringInstance = true;
    return false;
  }
  return true;
}

// Returns true when `running` is still a ready instance after a handoff to
// it: it was ready when the link arrived, since the mark goes first thing
// when the window starts closing.
bool StillTakesLinks(HWND running) { return IsWindow(running) && IsReadyForHandoff(running); }

// Hands over to a ready `running` instance, or says why not.
Attempt HandOverToReady(HWND running, LaunchDecision& decision) {
  if (runsAboveThisProcess(running)) {
    decision.outcome = Outcome::kInstanceMoreElevated;
    return Attempt::kDecided;
  }
  switch (HandOffTo(running)) {
    case HandoffResult::kNotAnswering:
      decision.metUnansweringInstance = true;
      return Attempt::kNotAnswering;
    case HandoffResult::kLinkUnconfirmed:
      decision.outcome = Outcome::kLinkUnconfirmed;
      return Attempt::kDecided;
    case HandoffResult::kHandedOver:
      break;
  }
  if (!StillTakesLinks(running)) return Attempt::kClosing;
  decision.outcome = Outcome::kHandedOver;
  return Attempt::kDecided;
}

// Returns true while the watchdog holds the instance as hung or restarting,
// and moves the bound of the wait to count from now: it starts again once
// the restart is over.
bool HeldByWatchdog(LaunchDecision& decision, ULONGLONG& deadline) {
  if (!HungOrRestartingPublished()) return false;
  decision.waitedForRestart = true;
  deadline = DeadlineFromNow();
  return true;
}

// Completes the decision of a launch that owns the lock. Owning it means no
// instance that takes the lock runs; a window found now belongs to a
// Tavolinix that predates the lock, which never marks itself ready and takes
// links as soon as its window exists, as it always did. It still gets a link
// only once it answers, within the bound.
void DecideAsOwner(const wchar_t* title, LaunchDecision& decision) {
  ULONGLONG deadline = DeadlineFromNow();
  for (;;) {
    // A window of a killed owner may linger for a moment after its mutex was
    // abandoned; one that is gone after the handoff took nothing, and the
    // next look finds none.
    const HWND older = FindRunningInstance(title);
    if (older == nullptr) {
      decision.outcome = Outcome::kStartHere;
      return;
    }
    // A window the watchdog holds as hung or restarting gets no link.
    if (HeldByWatchdog(decision, deadline)) {
      Sleep(kReadyPollIntervalMs);
      continue;
    }
    switch (IsHungAppWindow(older) ? HandoffResult::kNotAnswering : HandOffTo(older)) {
      case HandoffResult::kHandedOver:
        if (IsWindow(older)) {
          decision.outcome = Outcome::kHandedOver;
          decision.handedToInstanceWithoutLock = true;
          return;
        }
        break;
      case HandoffResult::kLinkUnconfirmed:
        decision.outcome = Outcome::kLinkUnconfirmed;
        return;
      case HandoffResult::kNotAnswering:
        decision.metUnansweringInstance = true;
        break;
    }
    if (GetTickCount64() >= deadline) {
      decision.outcome = Outcome::kNoReadyInstance;
      return;
    }
    Sleep(kReadyPollIntervalMs);
  }
}

// Without a usable lock only the window lookup is left: no window starts
// this launch; a window gets the link once it is ready, within the bound.
void DecideWithoutLock(const wchar_t* title, LaunchDecision& decision) {
  decision.lockUnusable = true;
  ULONGLONG deadline = DeadlineFromNow();
  for (;;) {
    if (!HeldByWatchdog(decision, deadline)) {
      const HWND running = FindRunningInstance(title);
      if (running == nullptr) {
        decision.outcome = Outcome::kStartHere;
        return;
      }
      if (!CountsAsReady(running, decision)) {
        decision.waited = true;
      } else {
        switch (HandOverToReady(running, decision)) {
          case Attempt::kDecided:
            return;
          case Attempt::kClosing:
            decision.metClosingInstance = true;
            deadline = DeadlineFromNow();
            break;
          case Attempt::kNotAnswering:
            decision.waited = true;
            break;
        }
      }
    }
    if (GetTickCount64() >= deadline) {
      decision.outcome = Outcome::kNoReadyInstance;
      return;
    }
    Sleep(kReadyPollIntervalMs);
  }
}

}  // namespace

LaunchOrigin TakeLaunchOrigin() {
  // Only the presence counts: the watchdog sets "1".
  const bool restart = GetEnvironmentVariableW(kWatchdogRestartVariable, nullptr, 0) != 0;
  if (restart) (void)SetEnvironmentVariableW(kWatchdogRestartVariable, nullptr);  // fails only without memory
  return restart ? LaunchOrigin::kWatchdogRestart : LaunchOrigin::kOrdinary;
}

LaunchDecision DecideLaunch(const wchar_t* title, SingleInstanceLock& lock, LaunchOrigin origin) {
  LaunchDecision decision;
  if (!lock.Usable()) {
    DecideWithoutLock(title, decision);
    return decision;
  }
  ULONGLONG deadline = DeadlineFromNow();
  for (;;) {
    // While the watchdog holds the instance, no window counts as ready. Its
    // own restart runs this very decision and must become the instance (the
    // watchdog holds until that one is ready), so it takes the lock as soon
    // as the ended instance frees it. Any other launch leaves the lock to it
    // and hands its link to the restarted instance: a link launch that won
    // the lock would itself become the till, and its caller would wait on it
    // instead of seeing it exit.
    if (HeldByWatchdog(decision, deadline)) {
      if (origin != LaunchOrigin::kWatchdogRestart) {
        Sleep(kReadyPollIntervalMs);
        continue;
      }
      if (lock.TryAcquire(kReadyPollIntervalMs)) {
        decision.lockFromDeadOwner = lock.InheritedFromDeadOwner();
        DecideAsOwner(title, decision);
        return decision;
      }
      continue;
    }
    // A ready instance first: with one running, this is the whole launch.
    const HWND running = FindRunningInstance(title);
    if (CountsAsReady(running, decision)) {
      const Attempt attempt = HandOverToReady(running, decision);
      if (attempt == Attempt::kDecided) return decision;
      if (attempt == Attempt::kClosing) {
        // The lock comes free once it has ended, or a ready successor
        // appears. The bound counts afresh from here.
        decision.metClosingInstance = true;
        deadline = DeadlineFromNow();
        continue;
      }
      // Not answering: it is waited for like an instance not ready yet.
    }
    // The wait on the lock is also the pause between look-ups: it returns at
    // once when the owner ends, however it ends.
    if (lock.TryAcquire(kReadyPollIntervalMs)) {
      decision.lockFromDeadOwner = lock.InheritedFromDeadOwner();
      DecideAsOwner(title, decision);
      return decision;
    }
    decision.waited = true;
    if (GetTickCount64() >= deadline) {
      decision.outcome = Outcome::kNoReadyInstance;
      return decision;
    }
  }
}

ElevationCheck ReplaceElevationCheck(ElevationCheck replacement) {
  return std::exchange(runsAboveThisProcess, replacement);
}

}  // namespace tavolinix
