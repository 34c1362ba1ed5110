// Where the demo panel's pieces go: one card centred in the view, holding a
// title, a line of explanation, the buttons and the channel log. Computed
// from the view's client size and DPI alone, so that the painted backdrop
// and the child controls always agree.
#ifndef TAVOLINIX_STANDINS_ENGINE_DEMO_PANEL_LAYOUT_H_
#define TAVOLINIX_STANDINS_ENGINE_DEMO_PANEL_LAYOUT_H_

#include <windows.h>

#include <array>
#include <cstddef>

namespace standin {

// How many buttons the panel has (one for each call it can make).
constexpr std::size_t kDemoButtonCount = 5;

struct DemoPanelLayout {
  // The card behind everything else; the view's background shows around it.
  RECT card{};
  RECT title{};
  RECT subtitle{};
  std::array<RECT, kDemoButtonCount> buttons{};
  // The "Channel log" caption above the log.
  RECT logCaption{};
  RECT log{};
  // Character heights in pixels at the view's DPI.
  int titleFontHeight = 0;
  int textFontHeight = 0;
  // Radius of the card's rounded corners, in pixels.
  int cornerRadius = 0;
};

// Returns the layout for a client area of `client` pixels at `dpi`. Buttons
// wrap onto more rows when the card is too narrow for one; the log takes the
// height that is left and shrinks to nothing before anything else moves.
DemoPanelLayout LayOutDemoPanel(SIZE client, UINT dpi);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_DEMO_PANEL_LAYOUT_H_
