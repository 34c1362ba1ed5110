// The mark by which the watchdog's restart knows itself as such
// (kWatchdogRestartVariable): set in the watchdog's own environment only
// while it starts the instance, which copies it. The watchdog starts
// programs from its window's thread alone, so no other start copies it.
#ifndef TAVOLINIX_WATCHDOG_RESTART_MARK_H_
#define TAVOLINIX_WATCHDOG_RESTART_MARK_H_

#include <windows.h>

#include "host/common/watchdog_names.h"

namespace tavolinix {

class RestartMarkInEnvironment {
 public:
  // The result is ignored on purpose: SetEnvironmentVariableW fails only
  // without memory, and a restart without the mark then waits like any
  // other launch while the watchdog holds the instance as restarting.
  RestartMarkInEnvironment() { (void)SetEnvironmentVariableW(kWatchdogRestartVariable, L"1"); }
  ~RestartMarkInEnvironment() { (void)SetEnvironmentVariableW(kWatchdogRestartVariable, nullptr); }
  RestartMarkInEnvironment(const RestartMarkInEnvironment&) = delete;
  RestartMarkInEnvironment& operator=(const RestartMarkInEnvironment&) = delete;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_WATCHDOG_RESTART_MARK_H_
