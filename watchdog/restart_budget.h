// The crash-loop bound: at most `limit` starts within a sliding window, the
// first start included.
#ifndef TAVOLINIX_WATCHDOG_RESTART_BUDGET_H_
#define TAVOLINIX_WATCHDOG_RESTART_BUDGET_H_

#include <cstdint>
#include <deque>

namespace tavolinix {

class RestartBudget {
 public:
  // Times are in any unit that only grows (the watchdog's: 100 ns of
  // unbiased interrupt time); `window` in the same unit.
  RestartBudget(unsigned limit, std::uint64_t window) : limit_(limit), window_(window) {}

  // Returns true when one more start at `now` stays within the limit.
  bool MayStart(std::uint64_t now);
  void RecordStart(std::uint64_t now) { starts_.push_back(now); }
  // Takes back the last start: it handed over to another launch's instance,
  // and counts neither as a start nor as a failure.
  void ForgetLastStart() {
    if (!starts_.empty()) starts_.pop_back();
  }
  // Returns the starts within the window before `now`.
  unsigned StartsInWindow(std::uint64_t now);
  // Forgets every start: someone chose to start Tavolinix again.
  void Clear() { starts_.clear(); }

 private:
  void ForgetOlderThanWindow(std::uint64_t now);

  unsigned limit_;
  std::uint64_t window_;
  std::deque<std::uint64_t> starts_;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_WATCHDOG_RESTART_BUDGET_H_
