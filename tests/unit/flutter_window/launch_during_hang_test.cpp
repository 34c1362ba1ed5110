// A launch while the running instance does not answer, or while the watchdog
// holds it as hung or restarting: the launch never waits on that window's
// thread past a bound, and sends a link at most once.
#include <windows.h>

#include <gtest/gtest.h>

#include "host/common/unique_handle.h"
#include "host/common/watchdog_names.h"
#include "host/entry/handoff.h"
#include "host/entry/hung_or_restarting.h"
#include "host/entry/launch_decision.h"
#include "host/entry/single_instance_lock.h"
#include "tests/unit/flutter_window/fake_instance.h"

namespace tavolinix {
namespace {

using testing_support::FakeInstance;

// A hang guard for waits on the code under test, far above anything it does,
// and below the fake instance's own guard on a block, so that a call that
// waits for the blocked window shows as such.
constexpr DWORD kHangGuardMs = 30000;
// How long the tests watch a launch that must go on waiting. Not a speed
// bound: a launch that decided wrongly does so well within it, and a slow
// machine only makes the check weaker, never failing.
constexpr DWORD kStillWaitingMs = 1500;

// Runs `body` on a thread of its own: the launch's part of a test, which the
// test thread watches.
class LaunchThread {
 public:
  template <typename Body>
  explicit LaunchThread(Body& body)
      : thread(CreateThread(
            nullptr, 0,
            [](void* call) -> DWORD {
              (*static_cast<Body*>(call))();
              return 0;
            },
            &body, 0, nullptr)) {}
  // The body refers to the test's locals: a failed test still lets it end.
  ~LaunchThread() { (void)WaitForSingleObject(thread.Get(), kHangGuardMs); }
  LaunchThread(const LaunchThread&) = delete;
  LaunchThread& operator=(const LaunchThread&) = delete;
  // Returns true once the body has returned, waiting up to `ms`.
  bool EndedWithin(DWORD ms) const { return WaitForSingleObject(thread.Get(), ms) == WAIT_OBJECT_0; }

 private:
  UniqueKernelHandle thread;
};

// The watchdog's "hung or restarting" event, published while it lives.
class PublishedHungOrRestarting {
 public:
  PublishedHungOrRestarting() : event(CreateEventW(nullptr, TRUE, TRUE, kHungOrRestartingEventName)) {}
  void Withdraw() { (void)ResetEvent(event.Get()); }

 private:
  UniqueKernelHandle event;
};

TEST(LaunchDuringHang, TheHandoffNeverWaitsOnAWindowThatStoppedAnswering) {
  FakeInstance instance(L"hung window test");
  ASSERT_NE(instance.Get(), nullptr);
  EXPECT_TRUE(AnswersProbe(instance.Get()));

  instance.Block();
  EXPECT_FALSE(AnswersProbe(instance.Get()));
  // ShowWindow and a synchronous SetWindowPos would wait here until Resume.
  auto bringForward = [&] { BringForward(instance.Get()); };
  const LaunchThread launch(bringForward);
  EXPECT_TRUE(launch.EndedWithin(kHangGuardMs)) << "bringing the window forward waited on its thread";
  EXPECT_EQ(HandOffTo(instance.Get()), HandoffResult::kNotAnswering);
  instance.Resume();
  EXPECT_EQ(instance.linksReady + instance.linksUnready, 0) << "a link went to a window that did not answer";
  EXPECT_TRUE(AnswersProbe(instance.Get()));
}

TEST(LaunchDuringHang, ALinkCallPastItsBoundIsReportedAndNeverRepeated) {
  FakeInstance instance(L"stalled link test");
  instance.MarkReady();
  instance.StallLinks();
  SingleInstanceLock lock;
  const LaunchDecision decision = DecideLaunch(L"stalled link test", lock);
  instance.Resume();
  EXPECT_EQ(decision.outcome, LaunchDecision::Outcome::kLinkUnconfirmed);
  EXPECT_EQ(instance.linksReady, 1);
}

TEST(LaunchDuringHang, WhilePublishedNoWindowIsReady) {
  EXPECT_FALSE(HungOrRestartingPublished());
  // A ready, answering instance: published, it gets no link; withdrawn, one.
  const wchar_t* title = L"published ready test";
  FakeInstance instance(title);
  instance.MarkReady();
  PublishedHungOrRestarting published;
  ASSERT_TRUE(HungOrRestartingPublished());

  SingleInstanceLock lock;
  LaunchDecision decision;
  auto launch = [&] { decision = DecideLaunch(title, lock); };
  const LaunchThread launchThread(launch);
  EXPECT_FALSE(launchThread.EndedWithin(kStillWaitingMs)) << "decided while hung or restarting was published";
  EXPECT_EQ(instance.linksReady + instance.linksUnready, 0);

  published.Withdraw();
  ASSERT_TRUE(launchThread.EndedWithin(kHangGuardMs));
  EXPECT_EQ(decision.outcome, LaunchDecision::Outcome::kHandedOver);
  EXPECT_TRUE(decision.waitedForRestart);
  EXPECT_EQ(instance.linksReady, 1);
}

TEST(LaunchDuringHang, WhilePublishedOnlyTheWatchdogsRestartTakesAFreeLock) {
  // The old instance is gone and the lock free. The watchdog's own restart
  // runs the same decision while it still holds the instance as restarting:
  // it must start, not wait for a withdrawal that waits for it. An ordinary
  // launch (a link) leaves the lock to it, and starts only once the
  // watchdog withdraws without a restart.
  PublishedHungOrRestarting published;
  ASSERT_TRUE(HungOrRestartingPublished());
  SingleInstanceLock ordinaryLock;
  LaunchDecision ordinary;
  auto ordinaryLaunch = [&] { ordinary = DecideLaunch(L"no such instance", ordinaryLock); };
  const LaunchThread ordinaryThread(ordinaryLaunch);
  EXPECT_FALSE(ordinaryThread.EndedWithin(kStillWaitingMs)) << "an ordinary launch took the lock from the restart";

  SingleInstanceLock restartLock;
  LaunchDecision restart;
  auto restartLaunch = [&] {
    restart = DecideLaunch(L"no such instance", restartLock, LaunchOrigin::kWatchdogRestart);
  };
  {
    const LaunchThread restartThread(restartLaunch);
    ASSERT_TRUE(restartThread.EndedWithin(kHangGuardMs)) << "a restart waited on its own watchdog";
  }
  EXPECT_EQ(restart.outcome, LaunchDecision::Outcome::kStartHere);
  EXPECT_TRUE(restart.waitedForRestart);

  // The restart's thread has ended, abandoning the lock: the next owner
  // inherits it, as after a restart that died.
  published.Withdraw();
  ASSERT_TRUE(ordinaryThread.EndedWithin(kHangGuardMs));
  EXPECT_EQ(ordinary.outcome, LaunchDecision::Outcome::kStartHere);
}

TEST(LaunchDuringHang, TheRestartMarkIsTakenOutOfTheEnvironment) {
  ASSERT_TRUE(SetEnvironmentVariableW(kWatchdogRestartVariable, L"1"));
  EXPECT_EQ(TakeLaunchOrigin(), LaunchOrigin::kWatchdogRestart);
  EXPECT_EQ(GetEnvironmentVariableW(kWatchdogRestartVariable, nullptr, 0), 0u)
      << "a program the restarted instance starts would inherit the mark";
  EXPECT_EQ(TakeLaunchOrigin(), LaunchOrigin::kOrdinary);
}

}  // namespace
}  // namespace tavolinix
