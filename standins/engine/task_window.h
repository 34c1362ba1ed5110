// The stand-in's own message-only window on the window thread: work that a
// real engine would do "later on the platform thread" (replies), and the
// script's timer, run from its messages.
#ifndef TAVOLINIX_STANDINS_ENGINE_TASK_WINDOW_H_
#define TAVOLINIX_STANDINS_ENGINE_TASK_WINDOW_H_

#include <windows.h>

#include <functional>

namespace standin {

// Returns the task window, made on the calling thread at the first call.
// NOTE: it lives as long as the process: destroying a window while the
// library unloads (under the loader lock, maybe on another thread) is not
// allowed, and the process ends it anyway.
HWND TaskWindow();

// Runs `task` from the task window's message queue, after the caller returned.
void RunLater(std::function<void()> task);

// Returns the module handle of this library (for its window classes).
HINSTANCE LibraryInstance();

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_TASK_WINDOW_H_
