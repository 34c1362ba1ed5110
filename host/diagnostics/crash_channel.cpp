#include "host/diagnostics/crash_channel.h"

#include "host/common/unique_handle.h"
#include "host/common/watchdog_protocol.h"

namespace tavolinix {

namespace {

// Prepared at start and never released: a crash may come at any moment.
CrashChannelBlock* block = nullptr;
HANDLE crashRecorded = nullptr;
HANDLE dumpDone = nullptr;
DWORD handoverBoundMs = kCrashHandoverBoundMs;

}  // namespace

bool OpenCrashChannel() {
  if (block != nullptr) return true;
  const DWORD self = GetCurrentProcessId();
  // The token's default access list grants this user, and only an instance
  // that is not elevated prepares a channel: its watchdog (same user, same
  // level) opens it, nobody above needs to.
  // NOTE: a name that already exists belongs to no instance of ours (the id
  // is this process's own): another program made it, so it is not trusted.
  UniqueKernelHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                sizeof(CrashChannelBlock), CrashChannelBlockName(self).c_str()));
  if (!mapping || GetLastError() == ERROR_ALREADY_EXISTS) return false;
  UniqueKernelHandle recorded(
      CreateEventW(nullptr, FALSE, FALSE, CrashRecordedEventName(self).c_str()));
  if (!recorded || GetLastError() == ERROR_ALREADY_EXISTS) return false;
  UniqueKernelHandle done(CreateEventW(nullptr, TRUE, FALSE, DumpDoneEventName(self).c_str()));
  if (!done || GetLastError() == ERROR_ALREADY_EXISTS) return false;
  void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(CrashChannelBlock));
  if (view == nullptr) return false;
  // NOTE: the handles stay open for the process's life: the view alone keeps
  // the memory, but not always its name (Wine drops it), and the watchdog
  // finds the block by name.
  (void)mapping.Detach();
  block = static_cast<CrashChannelBlock*>(view);
  crashRecorded = recorded.Detach();
  dumpDone = done.Detach();
  handoverBoundMs = CrashHandoverBoundMs();
  return true;
}

void MarkOrderlyEnd() {
  if (block != nullptr) (void)InterlockedExchange(&block->orderlyEnd, 1);
}

bool HandCrashToWatchdog(EXCEPTION_POINTERS* exception) {
  if (block == nullptr) return false;
  const DWORD watchdogId = static_cast<DWORD>(block->watchdogProcessId);
  if (watchdogId == 0) return false;
  // The watchdog's handle tells when it died meanwhile: the crash is then
  // dumped here after all. Opening a process allocates nothing in this one.
  const UniqueKernelHandle watchdog(OpenProcess(SYNCHRONIZE, FALSE, watchdogId));
  if (!watchdog) return false;
  block->crashThreadId = static_cast<LONG>(GetCurrentThreadId());
  block->crashCode = static_cast<LONG>(exception->ExceptionRecord->ExceptionCode);
  (void)InterlockedExchange64(&block->exceptionPointers, static_cast<LONG64>(reinterpret_cast<INT_PTR>(exception)));
  (void)SetEvent(crashRecorded);
  const HANDLE waits[] = {dumpDone, watchdog.Get()};
  if (WaitForMultipleObjects(2, waits, FALSE, handoverBoundMs) != WAIT_OBJECT_0) return false;
  if (block->dumpOutcome != kDumpWrittenByWatchdog) return false;
  // The watchdog ends the process now; this returns only if it died first,
  // and the crash then goes on as without it.
  (void)WaitForSingleObject(watchdog.Get(), handoverBoundMs);
  return true;
}

}  // namespace tavolinix
