// The instance the watchdog watches: whichever process owns the ready
// window, with its end of the crash channel when it has one.
#ifndef TAVOLINIX_WATCHDOG_WATCHED_INSTANCE_H_
#define TAVOLINIX_WATCHDOG_WATCHED_INSTANCE_H_

#include <windows.h>

#include <memory>
#include <string>

#include "host/common/unique_handle.h"
#include "host/common/watchdog_protocol.h"

namespace tavolinix {

// Returns the main window of an instance that is ready (marked by itself,
// host/common/handoff_readiness.h), or null when there is none.
HWND FindReadyInstanceWindow();

class WatchedInstance {
 public:
  // Takes on the process of `window`; null when it cannot be opened with the
  // rights a dump and an end need (an elevated instance refuses them).
  static std::unique_ptr<WatchedInstance> TakeOn(HWND window);
  // Takes on a process the watchdog has just started, before it has a
  // window (or a crash channel) of its own; `process` must allow the rights
  // above. Null when its image path cannot be read.
  static std::unique_ptr<WatchedInstance> TakeOnStarted(UniqueKernelHandle process);

  // Until the instance is ready: opens its crash channel once it exists,
  // and takes its window once it is marked ready. Returns true when ready.
  bool BecomeReady();
  // Opens the crash channel once the instance has prepared it (early in its
  // start); returns true when it is open.
  bool OpenChannelIfPrepared();
  bool Ready() const { return window != nullptr; }
  ~WatchedInstance();
  WatchedInstance(const WatchedInstance&) = delete;
  WatchedInstance& operator=(const WatchedInstance&) = delete;

  DWORD ProcessId() const { return processId; }
  HANDLE Process() const { return process.Get(); }
  HWND Window() const { return window; }
  DWORD WindowThreadId() const { return windowThreadId; }
  const std::wstring& ImagePath() const { return imagePath; }
  // Null when the instance has no crash channel (it then dumps its own).
  HANDLE CrashRecorded() const { return crashRecorded.Get(); }
  CrashChannelBlock* Channel() const { return block; }
  // True once the instance said it ends in an orderly way.
  bool EndsInOrderlyWay() const { return block != nullptr && block->orderlyEnd != 0; }
  // Tells the crashing instance that its dump is done (or left to it).
  void ReportDump(LONG outcome);
  // Returns true when a debugger is attached to the instance.
  bool HasDebugger() const;

 private:
  WatchedInstance() = default;
  // Opens the crash channel if the instance has prepared it; the watchdog's
  // id written into it hands the instance's crashes over.
  void OpenChannel();

  DWORD processId = 0;
  UniqueKernelHandle process;
  // The ready window; null until the instance is ready.
  HWND window = nullptr;
  DWORD windowThreadId = 0;
  std::wstring imagePath;
  UniqueKernelHandle crashRecorded;
  UniqueKernelHandle dumpDone;
  // A view of the instance's block; unmapped when the watch ends.
  CrashChannelBlock* block = nullptr;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_WATCHDOG_WATCHED_INSTANCE_H_
