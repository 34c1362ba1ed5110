/*
 * Paints one of two complete frames with GDI: the placeholder or the demo panel's backdrop. Both
 * start with FillBackground, which also sets the text mode that the later drawing relies on.
 * Fonts, brushes and pens are made for each painting and selected through ScopedSelection, so
 * nothing is kept between frames.
 */
#include "standins/engine/frame_painter.h"

#include <string>

#include "standins/engine/demo_palette.h"
#include "standins/engine/gdi_handles.h"

namespace standin {

namespace {

constexpr wchar_t kPanelTitle[] = L"Tavolinix demo";
constexpr wchar_t kPanelSubtitle[] =
    L"This is the engine stand-in: each button sends the application's call to the host on "
    L"app.tavolinix/window.";
constexpr wchar_t kLogCaption[] = L"Channel log: replies, events from the host, handed-over links";

UniqueFont MakeFont(int height, int weight) {
  return UniqueFont(CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                DEFAULT_PITCH | FF_SWISS, L"Segoe UI"));
}

// The transparent mode set here lasts for the whole frame; without it each text would sit on a box
// in the DC's background colour.
void FillBackground(HDC dc, SIZE size) {
  RECT all{0, 0, size.cx, size.cy};
  UniqueBrush background(CreateSolidBrush(kViewBackground));
  (void)FillRect(dc, &all, background.Get());
  (void)SetBkMode(dc, TRANSPARENT);
}

// Draws `text` centred horizontally in the band [top, top + height).
void DrawCentred(HDC dc, const std::wstring& text, LONG width, LONG top, LONG height) {
  // Font and text colour are those already in the DC, so the caller sets both first, unlike with
  // DrawLine.
  RECT band{0, top, width, top + height};
  (void)DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &band,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// Draws one line of `text` in `font` and `colour`, left-aligned in `band`
// and cut off with an ellipsis where the band is too narrow.
void DrawLine(HDC dc, const wchar_t* text, RECT band, HFONT font, COLORREF colour) {
  ScopedSelection selection(dc, font);
  (void)SetTextColor(dc, colour);
  (void)DrawTextW(dc, text, -1, &band, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void PaintCard(HDC dc, const DemoPanelLayout& layout) {
  UniqueBrush fill(CreateSolidBrush(kCardBackground));
  UniquePen border(CreatePen(PS_SOLID, 1, kCardBorder));
  // Declared after the brush and pen, so the selections end first and put the old objects back.
  // GDI objects should not be deleted while a DC still has them selected.
  ScopedSelection withFill(dc, fill.Get());
  ScopedSelection withBorder(dc, border.Get());
  // RoundRect takes the width and height of the corner ellipse, so the radius is doubled below.
  const RECT& card = layout.card;
  (void)RoundRect(dc, card.left, card.top, card.right, card.bottom, 2 * layout.cornerRadius,
                  2 * layout.cornerRadius);
}

}  // namespace

void PaintPlaceholder(HDC dc, SIZE size) {
  FillBackground(dc, size);
  // The floor of 12 also avoids a height of 0, for which GDI would pick a default size. For a
  // frame 600 high the title height is 75 and the middle 300: the title band runs from 225 to 318,
  // and the dimensions follow from 318 in a band 37 high.
  const LONG titleHeight = size.cy / 8 > 12 ? size.cy / 8 : 12;
  const LONG middle = size.cy / 2;
  {
    UniqueFont title = MakeFont(titleHeight, FW_SEMIBOLD);
    ScopedSelection selection(dc, title.Get());
    (void)SetTextColor(dc, kTitleColour);
    DrawCentred(dc, L"Tavolinix", size.cx, middle - titleHeight, titleHeight + titleHeight / 4);
  }
  {
    UniqueFont detail = MakeFont(titleHeight / 3 > 10 ? titleHeight / 3 : 10, FW_NORMAL);
    ScopedSelection selection(dc, detail.Get());
    (void)SetTextColor(dc, kDetailColour);
    const std::wstring dimensions = std::to_wstring(size.cx) + L" \u00d7 " + std::to_wstring(size.cy);
    DrawCentred(dc, dimensions, size.cx, middle + titleHeight / 4, titleHeight / 2);
  }
}

void PaintDemoPanelBackdrop(HDC dc, SIZE size, const DemoPanelLayout& layout) {
  // The order matters: the background covers the whole frame, the card covers the background, and
  // the text goes on top.
  FillBackground(dc, size);
  PaintCard(dc, layout);
  UniqueFont title = MakeFont(layout.titleFontHeight, FW_SEMIBOLD);
  UniqueFont text = MakeFont(layout.textFontHeight, FW_NORMAL);
  DrawLine(dc, kPanelTitle, layout.title, title.Get(), kTitleColour);
  DrawLine(dc, kPanelSubtitle, layout.subtitle, text.Get(), kDetailColour);
  DrawLine(dc, kLogCaption, layout.logCaption, text.Get(), kDetailColour);
}

}  // namespace standin
