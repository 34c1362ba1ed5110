#include "host/entry/launch_decision.h"

#include <utility>

#include "host/entry/handoff.h"
#include "host/entry/instance_elevation.h"
#include "host/flutter_window/handoff_readiness.h"

namespace tavolinix {

namespace {

using Outcome = LaunchDecision::Outcome;

ElevationCheck runsAboveThisProcess = &RunsAboveThisProcess;

// Returns true when `running` is still a ready instance after a handoff to
// it: it was ready when the link arrived, since the mark goes first thing
// when the window starts closing.
bool StillTakesLinks(HWND running) { return IsWindow(running) && IsReadyForHandoff(running); }

// Hands over to `running`; returns true when it kept running throughout.
bool HandOffAndConfirm(HWND running) {
  HandOffTo(running);
  return StillTakesLinks(running);
}

// Completes the decision of a launch that owns the lock. Owning it means no
// instance that takes the lock runs; a window found now belongs to a
// Tavolinix that predates the lock, which never marks itself ready and takes
// links as soon as its window exists, as it always did.
void DecideAsOwner(const wchar_t* title, LaunchDecision& decision) {
  const HWND older = FindRunningInstance(title);
  if (older != nullptr) {
    HandOffTo(older);
    // A window of a killed owner may linger for a moment after its mutex was
    // abandoned; one that is gone after the handoff took nothing.
    if (IsWindow(older)) {
      decision.outcome = Outcome::kHandedOver;
      decision.handedToInstanceWithoutLock = true;
      return;
    }
  }
  decision.outcome = Outcome::kStartHere;
}

// Decides for a ready `running` instance: hands over, or says why not.
// Returns false when it turned out to be closing.
bool HandOverToReady(HWND running, LaunchDecision& decision) {
  if (runsAboveThisProcess(running)) {
    decision.outcome = Outcome::kInstanceMoreElevated;
    return true;
  }
  if (!HandOffAndConfirm(running)) return false;
  decision.outcome = Outcome::kHandedOver;
  return true;
}

// Without a usable lock only the window lookup is left: no window starts
// this launch; a window gets the link once it is ready, within the bound.
void DecideWithoutLock(const wchar_t* title, LaunchDecision& decision) {
  decision.lockUnusable = true;
  ULONGLONG deadline = GetTickCount64() + kReadyWaitBoundMs;
  for (;;) {
    const HWND running = FindRunningInstance(title);
    if (running == nullptr) {
      decision.outcome = Outcome::kStartHere;
      return;
    }
    if (IsReadyForHandoff(running)) {
      if (HandOverToReady(running, decision)) return;
      decision.metClosingInstance = true;
      deadline = GetTickCount64() + kReadyWaitBoundMs;
    } else {
      decision.waited = true;
    }
    if (GetTickCount64() >= deadline) {
      decision.outcome = Outcome::kNoReadyInstance;
      return;
    }
    Sleep(kReadyPollIntervalMs);
  }
}

}  // namespace

LaunchDecision DecideLaunch(const wchar_t* title, SingleInstanceLock& lock) {
  LaunchDecision decision;
  if (!lock.Usable()) {
    DecideWithoutLock(title, decision);
    return decision;
  }
  ULONGLONG deadline = GetTickCount64() + kReadyWaitBoundMs;
  for (;;) {
    // A ready instance first: with one running, this is the whole launch.
    const HWND running = FindRunningInstance(title);
    if (running != nullptr && IsReadyForHandoff(running)) {
      if (HandOverToReady(running, decision)) return decision;
      // It was closing: the lock comes free once it has ended, or a ready
      // successor appears. The bound counts afresh from here.
      decision.metClosingInstance = true;
      deadline = GetTickCount64() + kReadyWaitBoundMs;
      continue;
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
