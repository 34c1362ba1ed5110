#include "host/entry/handoff.h"

#include <memory>

#include "host/common/unique_handle.h"
#include "host/plugins/plugin_imports.h"
#include "host/window/window_class_registry.h"

namespace tavolinix {

namespace {

// What the link thread needs, owned by that thread: it may outlive the
// launch's wait, so it shares nothing with the caller's stack.
struct LinkCall {
  HWND running;
  // Signalled once SendAppLink has returned; a duplicate of the caller's.
  UniqueKernelHandle returned;
};

DWORD WINAPI SendAppLinkThread(void* parameter) {
  const std::unique_ptr<LinkCall> call(static_cast<LinkCall*>(parameter));
  // What the result means is the plugin's business; returning at all is
  // what the launch waits for.
  (void)SendAppLink(call->running);
  // Signalled before the thread ends: its end runs every library's thread
  // detach, which under load costs tens of milliseconds the launch need not
  // wait for.
  (void)SetEvent(call->returned.Get());
  return 0;
}

// Returns a duplicate of `handle` for this process, or null.
HANDLE Duplicate(HANDLE handle) {
  HANDLE duplicate = nullptr;
  const HANDLE self = GetCurrentProcess();
  return DuplicateHandle(self, handle, self, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS) ? duplicate : nullptr;
}

}  // namespace

UINT ShowCommandForHandoff(UINT showCmd) {
  switch (showCmd) {
    case SW_SHOWMINIMIZED:
      return SW_RESTORE;
    case SW_SHOWMAXIMIZED:
      return SW_SHOWMAXIMIZED;
  }
  return SW_SHOWNORMAL;
}

HWND FindRunningInstance(const wchar_t* title) { return FindWindowW(kWindowClassName, title); }

bool AnswersProbe(HWND window) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kAnswerProbeTimeoutMs, &ignored) != 0;
}

bool SendAppLinkWithinBound(HWND running) {
  const UniqueKernelHandle returned(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!returned) return false;
  auto call = std::make_unique<LinkCall>(LinkCall{running, UniqueKernelHandle(Duplicate(returned.Get()))});
  if (!call->returned) return false;
  // NOTE: a thread that outlives the bound is not ended (TerminateThread
  // could leave the plugin's or the loader's locks held); the launch exits
  // soon after, which ends it.
  const UniqueKernelHandle linkThread(CreateThread(nullptr, 0, &SendAppLinkThread, call.get(), 0, nullptr));
  // Without a thread (or its event) the link is not sent at all: the launch
  // reports it as unconfirmed rather than call the plugin where it could
  // block for good.
  if (!linkThread) return false;
  (void)call.release();  // the thread owns it now
  return WaitForSingleObject(returned.Get(), kAppLinkBoundMs) == WAIT_OBJECT_0;
}

void BringForward(HWND running) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(WINDOWPLACEMENT);
  // On failure showCmd stays 0, which shows the window normally. The
  // placement is read from the window manager's record, not from the
  // window's thread.
  (void)GetWindowPlacement(running, &placement);
  // ShowWindow and a synchronous SetWindowPos wait for a window of another
  // thread to handle what they send it; the asynchronous forms post instead.
  (void)ShowWindowAsync(running, static_cast<int>(ShowCommandForHandoff(placement.showCmd)));
  (void)SetWindowPos(running, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
  // Windows decides whether this launch may give the foreground away; it
  // does not wait for the window's thread either way.
  (void)SetForegroundWindow(running);
}

HandoffResult HandOffTo(HWND running) {
  if (!AnswersProbe(running)) return HandoffResult::kNotAnswering;
  if (!SendAppLinkWithinBound(running)) return HandoffResult::kLinkUnconfirmed;
  BringForward(running);
  return HandoffResult::kHandedOver;
}

}  // namespace tavolinix
