/*
 * Defines the shared window counter, zero before any window exists.
 */
#include "host/window/live_window_count.h"

namespace tavolinix {

std::int32_t liveWindowCount = 0;

}  // namespace tavolinix
