// What a frame of the view shows without a script: a placeholder with the
// application's name and the view's size.
#ifndef TAVOLINIX_STANDINS_ENGINE_FRAME_PAINTER_H_
#define TAVOLINIX_STANDINS_ENGINE_FRAME_PAINTER_H_

#include <windows.h>

namespace standin {

// Paints one frame of `size` pixels into `dc`.
void PaintFrame(HDC dc, SIZE size);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_FRAME_PAINTER_H_
