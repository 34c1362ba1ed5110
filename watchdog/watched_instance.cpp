/*
 * Finds a ready instance, holds its process open and joins the crash channel it prepared. An
 * instance comes either from its window, with everything looked up at once, or from a fresh
 * process handle, after which BecomeReady is called again until channel and window have appeared.
 * The channel is open as a whole or not at all, and a non-null block is the sign of it for the
 * other methods. This process's id stands in the block from OpenChannel until the destructor
 * withdraws it.
 */
#include "watchdog/watched_instance.h"

#include "host/common/handoff_readiness.h"
#include "host/window/window_class_registry.h"

namespace tavolinix {

namespace {

// A dump reads the process's memory and handles; the end terminates it; the
// handle's signal tells the end.
constexpr DWORD kWatchRights =
    PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE | PROCESS_TERMINATE | SYNCHRONIZE;

}  // namespace

HWND FindReadyInstanceWindow() {
  HWND candidate = nullptr;
  // Each search resumes behind the previous candidate, so instances that are not ready are passed
  // over; null starts with the first top-level window.
  while ((candidate = FindWindowExW(nullptr, candidate, kWindowClassName, nullptr)) != nullptr) {
    if (IsReadyForHandoff(candidate)) return candidate;
  }
  return nullptr;
}

std::unique_ptr<WatchedInstance> WatchedInstance::TakeOn(HWND window) {
  std::unique_ptr<WatchedInstance> instance(new WatchedInstance());
  instance->window = window;
  instance->windowThreadId = GetWindowThreadProcessId(window, &instance->processId);
  if (instance->windowThreadId == 0) return nullptr;
  instance->process.Reset(OpenProcess(kWatchRights, FALSE, instance->processId));
  if (!instance->process) return nullptr;
  // The length goes in as the capacity, 520 characters, and comes back as the count without the
  // terminator.
  wchar_t path[MAX_PATH * 2];
  DWORD length = sizeof path / sizeof path[0];
  if (!QueryFullProcessImageNameW(instance->process.Get(), 0, path, &length)) return nullptr;
  instance->imagePath.assign(path, length);
  instance->OpenChannel();
  return instance;
}

std::unique_ptr<WatchedInstance> WatchedInstance::TakeOnStarted(UniqueKernelHandle started) {
  std::unique_ptr<WatchedInstance> instance(new WatchedInstance());
  instance->processId = GetProcessId(started.Get());
  // The id had to be read before this move, which empties the caller's handle.
  instance->process = std::move(started);
  wchar_t path[MAX_PATH * 2];
  DWORD length = sizeof path / sizeof path[0];
  if (instance->processId == 0 || !QueryFullProcessImageNameW(instance->process.Get(), 0, path, &length)) {
    return nullptr;
  }
  instance->imagePath.assign(path, length);
  instance->OpenChannel();
  return instance;
}

bool WatchedInstance::OpenChannelIfPrepared() {
  if (block == nullptr) OpenChannel();
  return block != nullptr;
}

bool WatchedInstance::BecomeReady() {
  (void)OpenChannelIfPrepared();  // ready or not, the channel is looked for
  if (window != nullptr) return true;
  const HWND ready = FindReadyInstanceWindow();
  DWORD owner = 0;
  const DWORD thread = ready != nullptr ? GetWindowThreadProcessId(ready, &owner) : 0;
  // The ready window found may belong to another instance; only one owned by this process counts.
  if (thread == 0 || owner != processId) return false;
  window = ready;
  windowThreadId = thread;
  return true;
}

void WatchedInstance::OpenChannel() {
  // The mapping handle is needed only until the view exists, since the view keeps the memory alive
  // by itself.
  const UniqueKernelHandle mapping(
      OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, CrashChannelBlockName(processId).c_str()));
  crashRecorded.Reset(OpenEventW(SYNCHRONIZE, FALSE, CrashRecordedEventName(processId).c_str()));
  dumpDone.Reset(OpenEventW(EVENT_MODIFY_STATE, FALSE, DumpDoneEventName(processId).c_str()));
  void* view = mapping && crashRecorded && dumpDone
                   ? MapViewOfFile(mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(CrashChannelBlock))
                   : nullptr;
  // A partly opened channel is dropped, so that CrashRecorded() is null whenever the block is, and
  // a later call can try afresh.
  if (view == nullptr) {
    crashRecorded.Reset();
    dumpDone.Reset();
    return;
  }
  // The id is published last, once both events and the view are there to serve a crash.
  block = static_cast<CrashChannelBlock*>(view);
  (void)InterlockedExchange(&block->watchdogProcessId, static_cast<LONG>(GetCurrentProcessId()));
}

WatchedInstance::~WatchedInstance() {
  // The exchange below clears the id only if it is still this process's; another one's stays.
  if (block == nullptr) return;
  // A live instance dumps its own crashes from now on.
  (void)InterlockedCompareExchange(&block->watchdogProcessId, 0, static_cast<LONG>(GetCurrentProcessId()));
  (void)UnmapViewOfFile(block);  // nothing to do if it fails: the process ends it
}

void WatchedInstance::ReportDump(LONG outcome) {
  // The outcome is stored before the event is set, so an instance woken by it reads the new value.
  if (block == nullptr) return;
  (void)InterlockedExchange(&block->dumpOutcome, outcome);
  (void)SetEvent(dumpDone.Get());
}

bool WatchedInstance::HasDebugger() const {
  BOOL present = FALSE;
  // A query that fails counts as no debugger.
  return CheckRemoteDebuggerPresent(process.Get(), &present) && present;
}

}  // namespace tavolinix
