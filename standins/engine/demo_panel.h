// The demo panel: what the view offers a person when no script drives the
// application. Five buttons make the application's real calls on the window
// channel, through the messenger, and a log shows what came back: replies,
// events from the host and handed-over links.
//
// The buttons and the log are plain child controls of the view; the card,
// title and captions behind them are painted into the view's frames
// (PaintDemoPanelBackdrop) from the same layout.
#ifndef TAVOLINIX_STANDINS_ENGINE_DEMO_PANEL_H_
#define TAVOLINIX_STANDINS_ENGINE_DEMO_PANEL_H_

#include <windows.h>

#include <array>
#include <memory>
#include <string>

#include "host/engine/flutter_desktop_api.h"
#include "standins/engine/demo_panel_layout.h"
#include "standins/engine/gdi_handles.h"

namespace standin {

class DemoPanel {
 public:
  // Returns the panel with its controls made inside `view`; its buttons call
  // the host through the engine of `controller`. Null when a control cannot
  // be made.
  static std::unique_ptr<DemoPanel> Create(HWND view, FlutterDesktopViewControllerRef controller);
  ~DemoPanel() = default;
  DemoPanel(const DemoPanel&) = delete;
  DemoPanel& operator=(const DemoPanel&) = delete;

  // Lays the panel out again for the view's current client size and DPI,
  // with fonts for that DPI.
  void Relayout();

  const DemoPanelLayout& Layout() const { return layout_; }

  // Sends the call of the button behind a WM_COMMAND; returns false when the
  // command came from none of the buttons.
  bool HandleCommand(WPARAM wparam);

  // Colours the log (WM_CTLCOLORLISTBOX): returns its background brush.
  HBRUSH ColourLog(HDC dc) const;

  // Adds a line to the end of the log, scrolled into sight; the oldest lines
  // go once the log is full.
  void AppendToLog(const std::string& utf8);

 private:
  DemoPanel(HWND view, FlutterDesktopViewControllerRef controller);

  // Destroys the controls made so far (a failed Create).
  void DestroyControls();
  // Sends the call of the `index`-th button to the host.
  void SendButtonCall(std::size_t index);

  HWND view_;
  // Looked up at each click: the host may have destroyed it meanwhile.
  FlutterDesktopViewControllerRef controller_;
  // Children of the view, which destroys them; the panel only uses them.
  std::array<HWND, kDemoButtonCount> buttons_{};
  HWND log_ = nullptr;
  // The controls' font, made for `fontDpi_`; it must outlive the controls,
  // so the owner destroys the view's window before the panel.
  UniqueFont font_;
  UINT fontDpi_ = 0;
  UniqueBrush logBackground_;
  DemoPanelLayout layout_;
};

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_DEMO_PANEL_H_
