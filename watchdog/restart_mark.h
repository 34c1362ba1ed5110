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
  // Without the mark the restart waits like any other launch until its
  // decision's bound passes; the log of the restart then shows a failed start.
  RestartMarkInEnvironment() { (void)SetEnvironmentVariableW(kWatchdogRestartVariable, L"1"); }
  ~RestartMarkInEnvironment() { (void)SetEnvironmentVariableW(kWatchdogRestartVariable, nullptr); }
  RestartMarkInEnvironment(const RestartMarkInEnvironment&) = delete;
  RestartMarkInEnvironment& operator=(const RestartMarkInEnvironment&) = delete;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_WATCHDOG_RESTART_MARK_H_
