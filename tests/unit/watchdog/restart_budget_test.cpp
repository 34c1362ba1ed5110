// The crash-loop bound: starts within a sliding window, the first counted.
#include "watchdog/restart_budget.h"

#include <gtest/gtest.h>

namespace tavolinix {
namespace {

constexpr std::uint64_t kWindow = 300;

TEST(RestartBudgetTest, AllowsLimitStartsWithinTheWindowThenRefuses) {
  RestartBudget budget(3, kWindow);
  for (std::uint64_t now : {0, 10, 20}) {
    ASSERT_TRUE(budget.MayStart(now));
    budget.RecordStart(now);
  }
  EXPECT_FALSE(budget.MayStart(299));
  // The first start leaves the window: one more is allowed.
  EXPECT_TRUE(budget.MayStart(300));
  EXPECT_EQ(budget.StartsInWindow(300), 2u);
}

TEST(RestartBudgetTest, AStartThatHandedOverCountsNeitherWay) {
  RestartBudget budget(2, kWindow);
  budget.RecordStart(0);
  budget.RecordStart(5);
  budget.ForgetLastStart();
  EXPECT_TRUE(budget.MayStart(6));
  EXPECT_EQ(budget.StartsInWindow(6), 1u);
}

TEST(RestartBudgetTest, LimitZeroNeverStartsAndClearForgetsAll) {
  RestartBudget off(0, kWindow);
  EXPECT_FALSE(off.MayStart(0));
  RestartBudget budget(1, kWindow);
  budget.RecordStart(0);
  EXPECT_FALSE(budget.MayStart(1));
  budget.Clear();
  EXPECT_TRUE(budget.MayStart(1));
}

}  // namespace
}  // namespace tavolinix
