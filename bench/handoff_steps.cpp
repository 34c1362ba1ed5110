// handoff_steps.exe: the single-instance handoff of Tavolinix.exe, step by
// step with a stopwatch around each call, for telling apart what a second
// launch spends in the handoff itself from what it spends starting and
// ending a process. Run it while one instance runs; it does to that instance
// what a second launch does.
//
// Appends one line to the result file (TAVOLINIX_BENCH_RESULT) with the
// milliseconds of `findWindowMs`, `probeMs` (the WM_NULL probe),
// `sendAppLinkMs` (SendAppLink on its own thread, with the thread's start and
// the bounded wait), `getWindowPlacementMs`, `showWindowMs` (asynchronous),
// `setWindowPosMs` (asynchronous) and `setForegroundWindowMs`. Exit code 0
// when the window was found and the line written, 1 when no window was
// found, 2 when the line could not be written.
#include <windows.h>

#include "bench/result_line.h"
#include "bench/stopwatch.h"
#include "host/entry/handoff.h"
#include "host/window/window_class_registry.h"

namespace {


constexpr int kExitMeasured = 0;
constexpr int kExitNoWindow = 1;
constexpr int kExitNotRecorded = 2;

// Runs `step` and returns how long it took, in milliseconds.
template <typename Step>
double Timed(Step step) {
  const bench::Stopwatch stopwatch;
  step();
  return stopwatch.ElapsedMilliseconds();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  HWND running = nullptr;
  const double findWindowMs =
      Timed([&] { running = FindWindowW(tavolinix::kWindowClassName, tavolinix::kWindowTitle); });
  if (running == nullptr) return kExitNoWindow;

  // The same calls as the host's handoff, in its order; results are the
  // host's business, not this measurement's.
  const double probeMs = Timed([&] { (void)tavolinix::AnswersProbe(running); });
  const double sendAppLinkMs = Timed([&] { (void)tavolinix::SendAppLinkWithinBound(running); });
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(WINDOWPLACEMENT);
  const double getWindowPlacementMs = Timed([&] { (void)GetWindowPlacement(running, &placement); });
  const double showWindowMs = Timed([&] {
    (void)ShowWindowAsync(running, static_cast<int>(tavolinix::ShowCommandForHandoff(placement.showCmd)));
  });
  const double setWindowPosMs = Timed([&] {
    (void)SetWindowPos(running, HWND_TOP, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_ASYNCWINDOWPOS);
  });
  const double setForegroundWindowMs = Timed([&] { (void)SetForegroundWindow(running); });

  const bool written = bench::ResultLine()
                           .AddNumber("findWindowMs", findWindowMs)
                           .AddNumber("probeMs", probeMs)
                           .AddNumber("sendAppLinkMs", sendAppLinkMs)
                           .AddNumber("getWindowPlacementMs", getWindowPlacementMs)
                           .AddNumber("showWindowMs", showWindowMs)
                           .AddNumber("setWindowPosMs", setWindowPosMs)
                           .AddNumber("setForegroundWindowMs", setForegroundWindowMs)
                           .Write();
  return written ? kExitMeasured : kExitNotRecorded;
}
