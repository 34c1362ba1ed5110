/*
 * Queues tasks from other code and runs them in order on the thread that owns a hidden
 * message-only window. RunLater stores a task under the lock and posts a message; the window
 * procedure then drains the queue. TaskWindow should first be called on the thread meant to run
 * the tasks, since that call creates the window there.
 */
#include "standins/engine/task_window.h"

#include <deque>
#include <mutex>
#include <utility>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace standin {

namespace {

constexpr wchar_t kTaskWindowClass[] = L"TavolinixStandinTasks";
constexpr UINT kRunTasksMessage = WM_APP + 1;

// Guards the queue: RunLater may be called from any thread.
std::mutex queueMutex;
std::deque<std::function<void()>> queue;

void RunQueuedTasks() {
  for (;;) {
    std::function<void()> task;
    {
      // Held only while a task is taken out: a task may itself call RunLater, which locks the same
      // non-recursive mutex.
      std::lock_guard<std::mutex> guard(queueMutex);
      // Also the normal end for a message whose task an earlier drain already ran.
      if (queue.empty()) return;
      task = std::move(queue.front());
      queue.pop_front();
    }
    task();
  }
}

LRESULT CALLBACK TaskWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kRunTasksMessage:
      RunQueuedTasks();
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

}  // namespace

HINSTANCE LibraryInstance() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

HWND TaskWindow() {
  static const HWND window = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = TaskWindowProc;
    windowClass.hInstance = LibraryInstance();
    windowClass.lpszClassName = kTaskWindowClass;
    (void)RegisterClassW(&windowClass);  // a failure shows as a null window below
    return CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           LibraryInstance(), nullptr);
  }();
  return window;
}

void RunLater(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> guard(queueMutex);
    queue.push_back(std::move(task));
  }
  (void)PostMessageW(TaskWindow(), kRunTasksMessage, 0, 0);  // one message drains all
}

}  // namespace standin
