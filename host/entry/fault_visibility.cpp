#include "host/entry/fault_visibility.h"

#include <windows.h>

namespace tavolinix {

namespace {

// Room for the unhandled-exception filter and the hand-over to the watchdog
// (or the wait for the in-process writer) after the stack has overflowed.
constexpr ULONG kStackKeptForCrashes = 64 * 1024;

}  // namespace

void MakeFaultsVisible() {
  // NOTE: the default (TRUE) makes DispatchMessage catch every exception of
  // a TimerProc and go on. Windows 10 and later honour this for the process;
  // an older system refuses it, and timer faults stay hidden there.
  BOOL suppress = FALSE;
  (void)SetUserObjectInformationW(GetCurrentProcess(), UOI_TIMERPROC_EXCEPTION_SUPPRESSION, &suppress,
                                  sizeof suppress);
  ULONG guarantee = kStackKeptForCrashes;
  (void)SetThreadStackGuarantee(&guarantee);  // without it a stack overflow may leave no dump
}

}  // namespace tavolinix
