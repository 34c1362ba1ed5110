#include "host/diagnostics/log_check_timer.h"

namespace tavolinix {

namespace {

// The log the timer keeps bounded; a thread timer's callback gets no
// parameter of ours.
HostLog* checkedLog = nullptr;

void CALLBACK OnLogCheck(HWND, UINT, UINT_PTR, DWORD) {
  if (checkedLog != nullptr) checkedLog->KeepOutputBounded();
}

}  // namespace

LogCheckTimer::LogCheckTimer(HostLog& log) {
  checkedLog = &log;
  timer = SetTimer(nullptr, 0, kLogCheckIntervalMs, &OnLogCheck);
}

LogCheckTimer::~LogCheckTimer() {
  if (timer != 0) (void)KillTimer(nullptr, timer);  // fails only for a timer already gone
  checkedLog = nullptr;
}

}  // namespace tavolinix
