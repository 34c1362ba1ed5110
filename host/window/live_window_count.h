// liveWindowCount: how many Win32Window objects exist in the process.
#ifndef TAVOLINIX_HOST_WINDOW_LIVE_WINDOW_COUNT_H_
#define TAVOLINIX_HOST_WINDOW_LIVE_WINDOW_COUNT_H_

#include <cstdint>

namespace tavolinix {

// Raised by the Win32Window constructor and lowered by its destructor; the
// window class is unregistered when a disposal finds it at 0. Plain on
// purpose: every window of the host lives on the one UI thread.
extern std::int32_t liveWindowCount;

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_WINDOW_LIVE_WINDOW_COUNT_H_
