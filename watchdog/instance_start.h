// Starting Tavolinix again, as its restart registration asks: the same
// executable, no arguments; the watchdog's own working folder and
// environment, which it got from the instance that started it.
#ifndef TAVOLINIX_WATCHDOG_INSTANCE_START_H_
#define TAVOLINIX_WATCHDOG_INSTANCE_START_H_

#include <windows.h>

#include <string>

#include "host/common/unique_handle.h"

namespace tavolinix {

// Starts `executable` by its full path; returns its process handle (null on
// failure, with the error in `error`).
UniqueKernelHandle StartInstance(const std::wstring& executable, DWORD& error);

// Returns true while a live process owns the single-instance lock: another
// launch is becoming the instance, and the watchdog starts nothing.
bool SingleInstanceLockHeld();

}  // namespace tavolinix

#endif  // TAVOLINIX_WATCHDOG_INSTANCE_START_H_
