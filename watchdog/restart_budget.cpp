/*
 * Drops expired starts from the front of a deque kept oldest first, then compares what is left
 * with the limit.
 */
#include "watchdog/restart_budget.h"

namespace tavolinix {

// A start exactly `window_` old no longer counts.
void RestartBudget::ForgetOlderThanWindow(std::uint64_t now) {
  while (!starts_.empty() && now - starts_.front() >= window_) starts_.pop_front();
}

unsigned RestartBudget::StartsInWindow(std::uint64_t now) {
  ForgetOlderThanWindow(now);
  return static_cast<unsigned>(starts_.size());
}

bool RestartBudget::MayStart(std::uint64_t now) { return StartsInWindow(now) < limit_; }

}  // namespace tavolinix
