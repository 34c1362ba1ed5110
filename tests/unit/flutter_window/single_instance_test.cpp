// The pieces of the single-instance decision that real processes cannot pin
// down one by one: the lock's ownership rules and the readiness mark.
#include <windows.h>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "host/common/handoff_readiness.h"
#include "host/common/unique_handle.h"
#include "host/entry/instance_elevation.h"
#include "host/entry/interactive_session.h"
#include "host/entry/launch_decision.h"
#include "host/entry/single_instance_lock.h"
#include "tests/unit/flutter_window/fake_instance.h"
#include "tests/unit/support/on_other_thread.h"

namespace tavolinix {
namespace {

using testing_support::FakeInstance;
using testing_support::OnOtherThread;
using UniqueWindow = UniqueHandle<HWND, &DestroyWindow>;

TEST(SingleInstanceLock, OneOwnerAtATimeAndReleasedWhenTheOwnerGoes) {
  auto first = std::make_unique<SingleInstanceLock>();
  ASSERT_TRUE(first->Usable());
  ASSERT_TRUE(first->TryAcquire(0));
  EXPECT_FALSE(first->InheritedFromDeadOwner());

  // Ownership belongs to a thread: another thread (as another process would)
  // does not get it while the owner holds it.
  bool gotWhileHeld = true;
  OnOtherThread([&] { gotWhileHeld = SingleInstanceLock().TryAcquire(50); });
  EXPECT_FALSE(gotWhileHeld);

  first.reset();
  bool gotAfterRelease = false;
  OnOtherThread([&] { gotAfterRelease = SingleInstanceLock().TryAcquire(0); });
  EXPECT_TRUE(gotAfterRelease);
}

TEST(SingleInstanceLock, AnOwnerThatDiedHoldingItLeavesItToTheNextWaiter) {
  // The thread ends while owning the mutex, as a killed or crashed owner
  // does; the object stays alive through a handle kept here.
  UniqueKernelHandle keepAlive(CreateMutexW(nullptr, FALSE, kSingleInstanceLockName));
  OnOtherThread([] {
    const HANDLE owned = CreateMutexW(nullptr, FALSE, kSingleInstanceLockName);
    (void)WaitForSingleObject(owned, 0);
    (void)CloseHandle(owned);  // closing does not release ownership
  });

  SingleInstanceLock next;
  EXPECT_TRUE(next.TryAcquire(0));
  EXPECT_TRUE(next.InheritedFromDeadOwner());
}

TEST(HandoffReadiness, TheMarkStaysThroughHidingAndMinimizingUntilCleared) {
  UniqueWindow window(CreateWindowExW(0, L"STATIC", L"ready test", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                                      100, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(window);
  EXPECT_FALSE(IsReadyForHandoff(window.Get()));
  {
    HandoffReadinessMark mark;
    mark.Set(window.Get());
    EXPECT_TRUE(IsReadyForHandoff(window.Get()));
    for (const int show : {SW_SHOW, SW_MINIMIZE, SW_HIDE}) {
      (void)ShowWindow(window.Get(), show);
      EXPECT_TRUE(IsReadyForHandoff(window.Get())) << show;
    }
    mark.Clear();
    EXPECT_FALSE(IsReadyForHandoff(window.Get()));
    mark.Set(window.Get());
  }
  // The owner's end clears the mark: a window must not keep it past then.
  EXPECT_FALSE(IsReadyForHandoff(window.Get()));
}

TEST(SingleInstanceLock, ALockThisProcessMayNotOpenStillWaitsForTheReadinessMark) {
  // A mutex whose DACL grants nothing, as a mutex of an older elevated
  // Tavolinix is to a non-elevated launch.
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ACL emptyAcl;
  ASSERT_TRUE(InitializeAcl(&emptyAcl, sizeof emptyAcl, ACL_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &emptyAcl, FALSE));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  UniqueKernelHandle denying(CreateMutexW(&attributes, FALSE, kSingleInstanceLockName));
  ASSERT_TRUE(denying);
  SingleInstanceLock lock;
  ASSERT_FALSE(lock.Usable()) << "the DACL is not enforced here";

  FakeInstance instance(L"unusable lock test");
  // The instance becomes ready a moment after the launch started looking.
  UniqueKernelHandle marker(CreateThread(
      nullptr, 0,
      [](void* fake) -> DWORD {
        Sleep(300);
        static_cast<FakeInstance*>(fake)->MarkReady();
        return 0;
      },
      &instance, 0, nullptr));
  const LaunchDecision decision = DecideLaunch(L"unusable lock test", lock);
  ASSERT_EQ(WaitForSingleObject(marker.Get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(decision.outcome, LaunchDecision::Outcome::kHandedOver);
  EXPECT_TRUE(decision.lockUnusable);
  EXPECT_EQ(instance.linksUnready, 0) << "a link went to a window that was not ready";
  EXPECT_EQ(instance.linksReady, 1);
}

TEST(SingleInstanceLock, NoLinkGoesToAnInstanceMoreElevatedThanTheLaunch) {
  FakeInstance instance(L"elevated instance test");
  instance.MarkReady();
  const ElevationCheck real = ReplaceElevationCheck([](HWND) { return true; });
  SingleInstanceLock lock;
  const LaunchDecision decision = DecideLaunch(L"elevated instance test", lock);
  (void)ReplaceElevationCheck(real);
  EXPECT_EQ(decision.outcome, LaunchDecision::Outcome::kInstanceMoreElevated);
  EXPECT_EQ(instance.linksReady + instance.linksUnready, 0);
  // Without elevation (all of Wine) the real check lets the handoff through.
  EXPECT_FALSE(RunsAboveThisProcess(instance.Get()));
}

TEST(SingleInstanceLock, ElevationAndSessionDecisions) {
  const std::optional<DWORD> medium = SECURITY_MANDATORY_MEDIUM_RID;
  const std::optional<DWORD> high = SECURITY_MANDATORY_HIGH_RID;
  const struct {
    std::optional<DWORD> theirs, ours;
    bool above;
  } integrity[] = {{high, medium, true},  {medium, medium, false}, {medium, high, false},
                   {std::nullopt, medium, true}, {high, std::nullopt, false}};
  for (const auto& row : integrity) EXPECT_EQ(IsAboveIntegrity(row.theirs, row.ours), row.above);

  const struct {
    DWORD session, flags;
    bool interactive;
  } sessions[] = {{1, WSF_VISIBLE, true}, {0, WSF_VISIBLE, false}, {2, 0, false}, {0, 0, false}};
  for (const auto& row : sessions) EXPECT_EQ(IsInteractive(row.session, row.flags), row.interactive) << row.session;
  EXPECT_TRUE(RunsInInteractiveSession());
}

}  // namespace
}  // namespace tavolinix
