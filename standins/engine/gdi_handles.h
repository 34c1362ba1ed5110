// Owners for the GDI and window handles of the stand-in's view.
#ifndef TAVOLINIX_STANDINS_ENGINE_GDI_HANDLES_H_
#define TAVOLINIX_STANDINS_ENGINE_GDI_HANDLES_H_

#include <windows.h>

#include "host/common/unique_handle.h"

namespace standin {

using UniqueBitmap = tavolinix::UniqueHandle<HBITMAP, &DeleteObject>;
using UniqueFont = tavolinix::UniqueHandle<HFONT, &DeleteObject>;
using UniqueBrush = tavolinix::UniqueHandle<HBRUSH, &DeleteObject>;
using UniquePen = tavolinix::UniqueHandle<HPEN, &DeleteObject>;
using UniqueMemoryDC = tavolinix::UniqueHandle<HDC, &DeleteDC>;
using UniqueWindow = tavolinix::UniqueHandle<HWND, &DestroyWindow>;

// Selects an object into a DC for one scope and puts the previous one back.
class ScopedSelection {
 public:
  ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  ~ScopedSelection() { (void)SelectObject(dc_, previous_); }
  ScopedSelection(const ScopedSelection&) = delete;
  ScopedSelection& operator=(const ScopedSelection&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_GDI_HANDLES_H_
