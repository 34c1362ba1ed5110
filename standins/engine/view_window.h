// The view: a real child window that shows the engine's frames. Without a
// script it also holds the demo panel (demo_panel.h); with one it shows a
// plain placeholder, which tests rely on.
//
// NOTE: the host keeps its top-level window hidden until the next-frame
// callback, and a hidden window gets no WM_PAINT. So the view renders each
// frame into a bitmap on a message it posts to itself (once it exists, and
// whenever a frame is asked for), runs the next-frame callback from there,
// and only copies the bitmap out when WM_PAINT comes.
#ifndef TAVOLINIX_STANDINS_ENGINE_VIEW_WINDOW_H_
#define TAVOLINIX_STANDINS_ENGINE_VIEW_WINDOW_H_

#include <windows.h>

#include <memory>

#include <string>

#include "host/engine/flutter_desktop_api.h"
#include "standins/engine/demo_panel.h"
#include "standins/engine/gdi_handles.h"

namespace standin {

class ViewWindow {
 public:
  // Returns a view of `width` by `height` client pixels for `controller`,
  // made on the calling thread and parked under the message-only window until
  // the host gives it a parent; null when the window cannot be made.
  static std::unique_ptr<ViewWindow> Create(int width, int height,
                                            FlutterDesktopViewControllerRef controller);
  ~ViewWindow() = default;
  ViewWindow(const ViewWindow&) = delete;
  ViewWindow& operator=(const ViewWindow&) = delete;

  HWND Hwnd() const { return window_.Get(); }

  // Asks for a frame: produced later from the view's own message queue.
  void RequestFrame();

  // Shows `utf8` in the demo panel's log; nothing without a panel.
  void ShowInDemoLog(const std::string& utf8);

 private:
  explicit ViewWindow(FlutterDesktopViewControllerRef controller) : controller_(controller) {}

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  // Lays the panel out for the new size and renders a frame for it.
  void Resize();
  // Renders the current frame into `frame_` at the client size.
  void RenderFrame();
  // Renders, shows and then runs the engine's waiting next-frame callback;
  // does nothing while the first frame is held back.
  void PresentFrame();
  // Ends the hold on the first frame and asks for it.
  void ReleaseFirstFrame(HWND hwnd);
  // Copies `frame_` to the window.
  void Paint();

  // The controller this view belongs to: its engine holds the next-frame callback.
  FlutterDesktopViewControllerRef controller_;
  // True while TAVOLINIX_STANDIN_FIRST_FRAME_DELAY_MS holds the first frame
  // back, as a slow engine start on a till would.
  bool firstFrameHeld_ = false;
  // The last rendered frame; null before the first.
  UniqueBitmap frame_;
  // The demo panel; null when a script drives the application. Declared
  // before `window_`, so that its controls are destroyed before its font.
  std::unique_ptr<DemoPanel> panel_;
  // Declared last so that it goes first: no message reaches a half-destroyed view.
  UniqueWindow window_;
};

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_VIEW_WINDOW_H_
