/*
 * Computes the panel's rectangles in two passes. The first settles widths, then the button columns
 * and rows they allow, then the card's height. The second walks `y` down the card and places each
 * piece. Both passes add up the same heights and gaps, so a piece added to one must be added to
 * the other, or the log gets the wrong height.
 */
#include "standins/engine/demo_panel_layout.h"

#include <algorithm>

namespace standin {

namespace {

// Measures in pixels at 96 DPI (scale 1.0).
constexpr int kOuterMargin = 24;
constexpr int kCardMaxWidth = 880;
constexpr int kCardPadding = 28;
constexpr int kCornerRadius = 10;
constexpr int kTitleFontHeight = 28;
constexpr int kTitleHeight = 40;
constexpr int kTextFontHeight = 15;
constexpr int kTextLineHeight = 22;
constexpr int kGapAfterTitle = 4;
constexpr int kGapAroundButtons = 24;
constexpr int kButtonHeight = 34;
constexpr int kButtonMinWidth = 140;
constexpr int kButtonGap = 10;
constexpr int kGapAfterCaption = 6;
constexpr int kPreferredLogHeight = 320;

constexpr UINT kBaseDpi = 96;

// Scales a measure at 96 DPI to `dpi`, rounding to the nearest pixel.
int Scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), kBaseDpi); }

RECT Band(LONG left, LONG top, LONG width, LONG height) {
  return RECT{left, top, left + width, top + height};
}

}  // namespace

DemoPanelLayout LayOutDemoPanel(SIZE client, UINT dpi) {
  // A DPI of 0 would scale every measure to 0, including the divisor in the column count below.
  if (dpi == 0) dpi = kBaseDpi;
  const int margin = Scaled(kOuterMargin, dpi);
  const int padding = Scaled(kCardPadding, dpi);
  const int buttonGap = Scaled(kButtonGap, dpi);
  const int buttonHeight = Scaled(kButtonHeight, dpi);
  const int lineHeight = Scaled(kTextLineHeight, dpi);
  const int aroundButtons = Scaled(kGapAroundButtons, dpi);

  const int cardWidth = std::max(0, std::min<int>(Scaled(kCardMaxWidth, dpi), client.cx - 2 * margin));
  const int innerWidth = std::max(0, cardWidth - 2 * padding);
  // Adding one gap to the width allows for n columns needing only n - 1 gaps. At 96 DPI the widest
  // card has 824 pixels inside: 834 / 150 gives 5 columns. A client 600 wide leaves 496: 506 / 150
  // gives 3 columns, hence 2 rows of buttons 158 wide.
  const int columns = std::clamp((innerWidth + buttonGap) / (Scaled(kButtonMinWidth, dpi) + buttonGap),
                                 1, static_cast<int>(kDemoButtonCount));
  const int rows = (static_cast<int>(kDemoButtonCount) + columns - 1) / columns;
  const int buttonWidth = std::max(0, (innerWidth - (columns - 1) * buttonGap) / columns);
  const int buttonsHeight = rows * buttonHeight + (rows - 1) * buttonGap;

  const int withoutLog = padding + Scaled(kTitleHeight, dpi) + Scaled(kGapAfterTitle, dpi) + lineHeight +
                         aroundButtons + buttonsHeight + aroundButtons + lineHeight +
                         Scaled(kGapAfterCaption, dpi) + padding;
  // At 96 DPI with one row of buttons `withoutLog` is 232, so the card wants 552. A client 500
  // high allows 452, which leaves the log 220. The card does not get lower than `withoutLog`, even
  // if it then overruns the client.
  const int cardHeight = std::max(
      withoutLog, std::min<int>(withoutLog + Scaled(kPreferredLogHeight, dpi), client.cy - 2 * margin));

  DemoPanelLayout layout;
  layout.titleFontHeight = Scaled(kTitleFontHeight, dpi);
  layout.textFontHeight = Scaled(kTextFontHeight, dpi);
  layout.cornerRadius = Scaled(kCornerRadius, dpi);
  const LONG left = (client.cx - cardWidth) / 2;
  // When the card is higher than the client, the margin wins over centring: the title stays in
  // sight and the overrun is at the bottom.
  const LONG top = std::max<LONG>(margin, (client.cy - cardHeight) / 2);
  layout.card = Band(left, top, cardWidth, cardHeight);

  const LONG innerLeft = left + padding;
  LONG y = top + padding;
  layout.title = Band(innerLeft, y, innerWidth, Scaled(kTitleHeight, dpi));
  y = layout.title.bottom + Scaled(kGapAfterTitle, dpi);
  layout.subtitle = Band(innerLeft, y, innerWidth, lineHeight);
  y = layout.subtitle.bottom + aroundButtons;
  for (std::size_t i = 0; i < kDemoButtonCount; ++i) {
    // Buttons fill one row after another: with 3 columns, button 4 lands in column 1 of row 1,
    // both counted from 0.
    const int column = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    layout.buttons[i] = Band(innerLeft + column * (buttonWidth + buttonGap),
                             y + row * (buttonHeight + buttonGap), buttonWidth, buttonHeight);
  }
  y += buttonsHeight + aroundButtons;
  layout.logCaption = Band(innerLeft, y, innerWidth, lineHeight);
  y = layout.logCaption.bottom + Scaled(kGapAfterCaption, dpi);
  layout.log = Band(innerLeft, y, innerWidth, std::max<LONG>(0, layout.card.bottom - padding - y));
  return layout;
}

}  // namespace standin
