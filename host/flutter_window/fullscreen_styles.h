// The window styles of borderless fullscreen, as plain functions.
#ifndef TAVOLINIX_HOST_FLUTTER_WINDOW_FULLSCREEN_STYLES_H_
#define TAVOLINIX_HOST_FLUTTER_WINDOW_FULLSCREEN_STYLES_H_

#include <windows.h>

namespace tavolinix {

// The frame and edge bits that borderless fullscreen takes away.
constexpr DWORD kWindowedStyleBits = WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowedExStyleBits =
    WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE;
static_assert(~kWindowedStyleBits == 0xFF30FFFFu);
static_assert(~kWindowedExStyleBits == 0xFFFDFCFEu);

// Returns the fullscreen style: the saved style without caption, system menu,
// sizing frame and min/max boxes, as a popup. WS_VISIBLE and WS_MAXIMIZE stay.
constexpr LONG FullscreenStyle(LONG savedStyle) {
  return static_cast<LONG>((static_cast<DWORD>(savedStyle) & ~kWindowedStyleBits) | WS_POPUP);
}

// Returns the fullscreen extended style: the saved one without edges and frames.
constexpr LONG FullscreenExStyle(LONG savedExStyle) {
  return static_cast<LONG>(static_cast<DWORD>(savedExStyle) & ~kWindowedExStyleBits);
}

// Returns the style set on leaving fullscreen before the saved placement is
// restored: the saved style without WS_MAXIMIZE, which the placement's
// SW_SHOWMAXIMIZED puts back by maximizing the window again, and with
// WS_MINIMIZE as the window has it now (`currentStyle`), so that the
// placement's SW_SHOWMINIMIZED minimizes a window restored in fullscreen.
constexpr LONG StyleBeforePlacementRestore(LONG savedStyle, LONG currentStyle) {
  return static_cast<LONG>(
      (static_cast<DWORD>(savedStyle) & ~static_cast<DWORD>(WS_MAXIMIZE | WS_MINIMIZE)) |
      (static_cast<DWORD>(currentStyle) & static_cast<DWORD>(WS_MINIMIZE)));
}

// SetWindowPos flags: entering also raises the window to the top; leaving only
// recomputes the frame, since the restored placement sets position and size;
// a DPI change in fullscreen moves and sizes, and leaves z-order and
// activation alone.
constexpr UINT kEnterFullscreenFlags = SWP_NOOWNERZORDER | SWP_FRAMECHANGED;
constexpr UINT kLeaveFullscreenFlags =
    SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER;
constexpr UINT kDpiChangeInFullscreenFlags = SWP_NOZORDER | SWP_NOACTIVATE;
static_assert(kEnterFullscreenFlags == 0x220);
static_assert(kLeaveFullscreenFlags == 0x227);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_FLUTTER_WINDOW_FULLSCREEN_STYLES_H_
