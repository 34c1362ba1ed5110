// What the view's frames show: without a script, the demo panel's backdrop
// (the card, title and captions behind its controls); with one, a
// placeholder with the application's name and the view's size.
#ifndef TAVOLINIX_STANDINS_ENGINE_FRAME_PAINTER_H_
#define TAVOLINIX_STANDINS_ENGINE_FRAME_PAINTER_H_

#include <windows.h>

#include "standins/engine/demo_panel_layout.h"

namespace standin {

// Paints the placeholder frame of `size` pixels into `dc`.
void PaintPlaceholder(HDC dc, SIZE size);

// Paints the demo panel's backdrop for `layout` into a frame of `size` pixels.
void PaintDemoPanelBackdrop(HDC dc, SIZE size, const DemoPanelLayout& layout);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_FRAME_PAINTER_H_
