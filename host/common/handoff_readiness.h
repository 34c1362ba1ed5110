// The sign by which a second launch tells that the running instance can take
// a handed-over link: a property on its main window, set once its plugins are
// registered and its first frame has been shown.
//
// A property belongs to the window, so it survives hiding and minimizing, it
// goes with the window when the process dies, and any process on the desktop
// can read it (GetPropW works across processes). Whether the window is visible
// tells nothing: the window is hidden until its first frame, and staff may
// minimize it or the application may hide it.
#ifndef TAVOLINIX_HOST_COMMON_HANDOFF_READINESS_H_
#define TAVOLINIX_HOST_COMMON_HANDOFF_READINESS_H_

#include <windows.h>

namespace tavolinix {

// Returns true when `window` carries the readiness mark.
bool IsReadyForHandoff(HWND window);

// Removes the mark from `window`, whoever set it: the crash path's way, safe
// on any thread of the window's process (no heap, no lock of ours).
void RemoveReadinessMark(HWND window);

// The mark on one window, owned: removed by Clear or at destruction.
// NOTE: a window must lose its properties before it is destroyed (the
// property's atom leaks otherwise), so the owner clears it on WM_DESTROY.
class HandoffReadinessMark {
 public:
  HandoffReadinessMark() = default;
  HandoffReadinessMark(const HandoffReadinessMark&) = delete;
  HandoffReadinessMark& operator=(const HandoffReadinessMark&) = delete;
  ~HandoffReadinessMark() { Clear(); }

  // Marks `window` ready; a window marked before loses its mark.
  void Set(HWND window);
  // Removes the mark, if any. A launch that handed over checks the mark
  // afterwards, so clearing it first thing when the window starts closing
  // makes that launch start an instance of its own.
  void Clear();

 private:
  // The marked window; null when none is.
  HWND markedWindow = nullptr;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_HANDOFF_READINESS_H_
