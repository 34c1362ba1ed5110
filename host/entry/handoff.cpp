#include "host/entry/handoff.h"

#include "host/common/unique_handle.h"
#include "host/plugins/plugin_imports.h"
#include "host/window/window_class_registry.h"

namespace tavolinix {

namespace {

DWORD WINAPI SendAppLinkThread(void* running) {
  // What the result means is the plugin's business; returning at all is
  // what the launch waits for.
  (void)SendAppLink(static_cast<HWND>(running));
  return 0;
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
  // NOTE: a thread that outlives the bound is not ended (TerminateThread
  // could leave the plugin's or the loader's locks held); the launch exits
  // soon after, which ends it.
  const UniqueKernelHandle linkThread(CreateThread(nullptr, 0, &SendAppLinkThread, running, 0, nullptr));
  // Without a thread the link is not sent at all: the launch reports it as
  // unconfirmed rather than call the plugin where it could block for good.
  if (!linkThread) return false;
  return WaitForSingleObject(linkThread.Get(), kAppLinkBoundMs) == WAIT_OBJECT_0;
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
