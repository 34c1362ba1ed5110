// The colours of the view's frames, shared by what is painted into them and
// the demo panel's controls drawn over them.
#ifndef TAVOLINIX_STANDINS_ENGINE_DEMO_PALETTE_H_
#define TAVOLINIX_STANDINS_ENGINE_DEMO_PALETTE_H_

#include <windows.h>

namespace standin {

constexpr COLORREF kViewBackground = RGB(0x1f, 0x26, 0x33);
constexpr COLORREF kCardBackground = RGB(0x2a, 0x33, 0x43);
constexpr COLORREF kCardBorder = RGB(0x3a, 0x45, 0x58);
constexpr COLORREF kTitleColour = RGB(0xf2, 0xf4, 0xf7);
constexpr COLORREF kDetailColour = RGB(0x9a, 0xa5, 0xb4);
constexpr COLORREF kLogBackground = RGB(0x16, 0x1b, 0x24);
constexpr COLORREF kLogText = RGB(0xd8, 0xde, 0xe9);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_DEMO_PALETTE_H_
