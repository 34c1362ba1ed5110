// Faults that Windows would hide or leave no room to report.
#ifndef TAVOLINIX_HOST_ENTRY_FAULT_VISIBILITY_H_
#define TAVOLINIX_HOST_ENTRY_FAULT_VISIBILITY_H_

namespace tavolinix {

// Call first thing on the window's thread. Turns off Windows' swallowing of
// exceptions raised inside TimerProc callbacks (the log check's, the
// engine's, the plugins'), so that such a fault reaches the crash handlers
// instead of leaving the till running on broken; and keeps stack in reserve
// on this thread, so that the crash handlers can run after a stack overflow.
void MakeFaultsVisible();

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_FAULT_VISIBILITY_H_
