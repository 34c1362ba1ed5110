#include "host/common/handoff_readiness.h"

namespace tavolinix {

namespace {

constexpr wchar_t kReadyForHandoffProperty[] = L"Tavolinix.ReadyForHandoff";
// Any non-null value: GetPropW answers null for a missing property.
const HANDLE kMarked = reinterpret_cast<HANDLE>(1);

}  // namespace

bool IsReadyForHandoff(HWND window) { return GetPropW(window, kReadyForHandoffProperty) != nullptr; }

void RemoveReadinessMark(HWND window) {
  // Fails only when the window is already gone, and the mark with it.
  (void)RemovePropW(window, kReadyForHandoffProperty);
}

void HandoffReadinessMark::Set(HWND window) {
  Clear();
  // Without the mark a second launch waits for it and in the end gives up:
  // no worse than a start that never finished, and nothing else is possible.
  if (SetPropW(window, kReadyForHandoffProperty, kMarked)) markedWindow = window;
}

void HandoffReadinessMark::Clear() {
  if (markedWindow == nullptr) return;
  RemoveReadinessMark(markedWindow);
  markedWindow = nullptr;
}

}  // namespace tavolinix
