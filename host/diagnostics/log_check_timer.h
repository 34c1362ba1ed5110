// LogCheckTimer: the running instance's periodic look at its log's size.
#ifndef TAVOLINIX_HOST_DIAGNOSTICS_LOG_CHECK_TIMER_H_
#define TAVOLINIX_HOST_DIAGNOSTICS_LOG_CHECK_TIMER_H_

#include <windows.h>

#include "host/diagnostics/host_log.h"

namespace tavolinix {

// How often the running instance checks its log. No line pays for the size
// and the file's name: the engine and the channels write without a check, so
// only a look from time to time bounds the file (at most the rotation size
// plus what they write in one interval) and follows another launch's
// rotation (until then, lines go to tavolinix.1.log). Each look is a size
// query, an open of tavolinix.log and a comparison of file IDs.
inline constexpr UINT kLogCheckIntervalMs = 30000;

// While it lives, calls `log.KeepOutputBounded()` every kLogCheckIntervalMs
// from the message loop of the thread that created it: a thread timer
// (SetTimer without a window), whose WM_TIMER carries no window and so never
// passes through the engine's top-level message hook. One at a time per
// process; create it only for a log that is open.
class LogCheckTimer {
 public:
  explicit LogCheckTimer(HostLog& log);
  LogCheckTimer(const LogCheckTimer&) = delete;
  LogCheckTimer& operator=(const LogCheckTimer&) = delete;
  ~LogCheckTimer();

 private:
  // 0 when no timer could be set (the log is then bounded only at launches).
  UINT_PTR timer = 0;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_LOG_CHECK_TIMER_H_
