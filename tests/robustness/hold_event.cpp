// hold_event.exe MARKER: publishes "hung or restarting" as the watchdog does
// (the named manual-reset event, signalled), says so by creating MARKER, and
// withdraws it once MARKER is deleted (at most after two minutes, so that a
// failed harness leaves nothing behind). Exit code 0 when it published, 1
// when it could not create the event.
#include <windows.h>

#include "host/common/unique_handle.h"
#include "host/common/watchdog_names.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const tavolinix::UniqueKernelHandle published(
      CreateEventW(nullptr, TRUE, TRUE, tavolinix::kHungOrRestartingEventName));
  if (!published) return 1;
  const tavolinix::UniqueKernelHandle marker(tavolinix::NullIfInvalid(
      CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!marker) return 1;
  constexpr DWORD kPollMs = 50;
  constexpr DWORD kLongestHoldMs = 120000;
  for (DWORD waited = 0; waited < kLongestHoldMs && GetFileAttributesW(argv[1]) != INVALID_FILE_ATTRIBUTES;
       waited += kPollMs) {
    Sleep(kPollMs);
  }
  (void)ResetEvent(published.Get());
  return 0;
}
