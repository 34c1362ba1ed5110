// The pieces of the single-instance decision that real processes cannot pin
// down one by one: the lock's ownership rules and the readiness mark.
#include <windows.h>

#include <memory>

#include <gtest/gtest.h>

#include "host/common/unique_handle.h"
#include "host/entry/single_instance_lock.h"
#include "host/flutter_window/handoff_readiness.h"
#include "tests/unit/support/on_other_thread.h"

namespace tavolinix {
namespace {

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

}  // namespace
}  // namespace tavolinix
