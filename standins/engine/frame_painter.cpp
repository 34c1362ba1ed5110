#include "standins/engine/frame_painter.h"

#include <string>

#include "standins/engine/gdi_handles.h"

namespace standin {

namespace {

constexpr COLORREF kBackground = RGB(0x1f, 0x26, 0x33);
constexpr COLORREF kTitleColor = RGB(0xf2, 0xf4, 0xf7);
constexpr COLORREF kDetailColor = RGB(0x9a, 0xa5, 0xb4);

UniqueFont MakeFont(int height, int weight) {
  return UniqueFont(CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                DEFAULT_PITCH | FF_SWISS, L"Segoe UI"));
}

// Draws `text` centred horizontally in the band [top, top + height).
void DrawCentred(HDC dc, const std::wstring& text, LONG width, LONG top, LONG height) {
  RECT band{0, top, width, top + height};
  (void)DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &band,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace

void PaintFrame(HDC dc, SIZE size) {
  RECT all{0, 0, size.cx, size.cy};
  UniqueBrush background(CreateSolidBrush(kBackground));
  (void)FillRect(dc, &all, background.Get());
  (void)SetBkMode(dc, TRANSPARENT);

  const LONG titleHeight = size.cy / 8 > 12 ? size.cy / 8 : 12;
  const LONG middle = size.cy / 2;
  {
    UniqueFont title = MakeFont(titleHeight, FW_SEMIBOLD);
    ScopedSelection selection(dc, title.Get());
    (void)SetTextColor(dc, kTitleColor);
    DrawCentred(dc, L"Tavolinix", size.cx, middle - titleHeight, titleHeight + titleHeight / 4);
  }
  {
    UniqueFont detail = MakeFont(titleHeight / 3 > 10 ? titleHeight / 3 : 10, FW_NORMAL);
    ScopedSelection selection(dc, detail.Get());
    (void)SetTextColor(dc, kDetailColor);
    const std::wstring dimensions = std::to_wstring(size.cx) + L" \u00d7 " + std::to_wstring(size.cy);
    DrawCentred(dc, dimensions, size.cx, middle + titleHeight / 4, titleHeight / 2);
  }
}

}  // namespace standin
