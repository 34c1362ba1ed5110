#include "watchdog/hang_probe.h"

namespace tavolinix {

namespace {

constexpr std::uint64_t kProbeInterval = 2 * kTicksPerSecond;

// The one probe of the process: the callback finds it here, since a callback
// carries one number only (the probe's sequence).
HangProbe* activeProbe = nullptr;

}  // namespace

std::uint64_t UnbiasedNow() {
  ULONGLONG now = 0;
  (void)QueryUnbiasedInterruptTime(&now);  // fails only on a null pointer
  return now;
}

void HangProbe::Probe(HWND window, std::uint64_t now) {
  if (outstanding || (sentAt != 0 && now - sentAt < kProbeInterval)) return;
  activeProbe = this;
  ++sequence;
  // NOTE: SendMessageCallbackW returns at once; the answer comes as a
  // callback while the watchdog's thread takes its messages. A window whose
  // thread is hung simply never answers.
  // A window that is gone while its process lives (its thread died: Wine
  // ends a thread whose stack overflowed past its guard) never answers
  // either: it counts as unanswered from now on.
  (void)SendMessageCallbackW(window, WM_NULL, 0, 0, &HangProbe::OnAnswer, sequence);
  outstanding = true;
  sentAt = now;
}

void HangProbe::StartAfresh() {
  outstanding = false;
  sentAt = 0;
  ++sequence;
}

void CALLBACK HangProbe::OnAnswer(HWND, UINT, ULONG_PTR data, LRESULT) {
  if (activeProbe == nullptr || data != activeProbe->sequence) return;
  activeProbe->outstanding = false;
}

}  // namespace tavolinix
