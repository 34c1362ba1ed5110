// Asks the instance's window, every two seconds, whether it still takes
// messages, without ever waiting for it: WM_NULL sent with a callback, which
// arrives on the watchdog's thread once the window has handled it.
#ifndef TAVOLINIX_WATCHDOG_HANG_PROBE_H_
#define TAVOLINIX_WATCHDOG_HANG_PROBE_H_

#include <windows.h>

#include <cstdint>

namespace tavolinix {

// Returns the time in 100 ns units from a clock that stops while the
// computer sleeps (unbiased interrupt time): a till that slept is not hung.
std::uint64_t UnbiasedNow();

inline constexpr std::uint64_t kTicksPerSecond = 10000000;

class HangProbe {
 public:
  // Sends a probe to `window` unless one is outstanding or the last one
  // went less than two seconds ago.
  void Probe(HWND window, std::uint64_t now);
  // Returns how long the outstanding probe has gone unanswered; 0 when none is.
  std::uint64_t UnansweredFor(std::uint64_t now) const { return outstanding ? now - sentAt : 0; }
  // Starts counting afresh: a new window, a resume, an unlocked session.
  // A probe still on its way is then ignored when it is answered.
  void StartAfresh();

 private:
  static void CALLBACK OnAnswer(HWND window, UINT message, ULONG_PTR data, LRESULT result);

  bool outstanding = false;
  std::uint64_t sentAt = 0;
  // Numbers each probe, so that an answer to an abandoned one is ignored.
  ULONG_PTR sequence = 0;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_WATCHDOG_HANG_PROBE_H_
