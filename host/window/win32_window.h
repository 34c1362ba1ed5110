// Win32Window: the base of the application's top-level window.
//
// Implements the DPI-scaled creation of a hidden top-level window of the class
// "FLUTTER_RUNNER_WIN32_WINDOW", its disposal, the content child that always
// fills the client area, and the routing of the window's messages to three
// virtual hooks that a subclass overrides.
#ifndef TAVOLINIX_HOST_WINDOW_WIN32_WINDOW_H_
#define TAVOLINIX_HOST_WINDOW_WIN32_WINDOW_H_

#include <windows.h>

#include <cstdint>
#include <string>

namespace tavolinix {

// A position in logical pixels (96 DPI = scale 1.0); may be negative.
struct WindowPoint {
  std::int32_t x;
  std::int32_t y;
};

// A size in logical pixels (96 DPI = scale 1.0), frame and caption included.
struct WindowSize {
  std::int32_t width;
  std::int32_t height;
};

class Win32Window {
 public:
  // Creates no window yet; counts the object in liveWindowCount.
  Win32Window();
  // Destroys a window that still exists. By now the subclass part is gone, so
  // only the base hooks run: a subclass releases its own things itself.
  virtual ~Win32Window();

  // The window's GWLP_USERDATA points at this object.
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Destroys any earlier window, then creates a hidden one at `origin` and
  // `size` scaled for the DPI of the monitor nearest the unscaled origin.
  // Returns true when the window exists and AfterCreate returned true; the
  // window stays hidden either way until Reveal.
  bool Open(const std::wstring& title, const WindowPoint& origin, const WindowSize& size);

  // Runs BeforeDestroy, destroys the window if there is one, and unregisters
  // the window class once no Win32Window is alive.
  void Dispose();

  // Shows the window. Returns true only when it was visible already.
  bool Reveal();

  // Makes `content` the child that fills the client area and focuses it. A
  // child attached earlier is replaced, neither detached nor destroyed.
  void AttachContent(HWND content);

  // Returns the client rectangle in physical pixels (left and top are 0).
  RECT ClientBounds() const;

  // Returns the top-level window, or null before Open and after destruction.
  HWND NativeHandle() const;

  // With true, the window's destruction posts the quit message (exit code 0).
  void SetExitOnClose(bool enabled);

  // The window procedure of the class: ties each window to its object on
  // WM_NCCREATE and hands every later message to HandleMessage.
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept;

 protected:
  // Receives every message after WM_NCCREATE, also those CreateWindowExW
  // sends before AfterCreate has run and WM_NCDESTROY after WM_DESTROY. An
  // override passes what it does not consume here, WM_DESTROY in particular.
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // Runs at the end of a successful creation, window still hidden; its
  // result is what Open returns. The base returns true.
  virtual bool AfterCreate();

  // Runs at the start of every Open (window or not), in Dispose before the
  // window is destroyed, and again on WM_DESTROY, so possibly twice per
  // window: an override releases only what exists. The base does nothing.
  virtual void BeforeDestroy();

 private:
  // WM_DESTROY: forgets the window, disposes, and ends the loop if asked to.
  LRESULT HandleDestroy();
  // WM_SIZE: keeps the content child covering the client area.
  LRESULT HandleSize();
  // WM_ACTIVATE: hands the focus to the content child.
  LRESULT HandleActivate();
  // WM_DPICHANGED: takes the window rectangle that Windows suggests.
  static LRESULT HandleDpiChanged(HWND window, LPARAM suggestedRect);
  // WM_DWMCOLORIZATIONCOLORCHANGED: follows the app-theme setting.
  static LRESULT HandleColorizationChange(HWND window);
  // WM_SETTINGCHANGE: follows an app-theme switch, then default processing.
  static LRESULT HandleSettingChange(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // Moves the content child, if any, over the whole client area.
  void FitContentToClient();

  // Whether WM_DESTROY posts the quit message; set by start-up.
  bool exitOnClose = false;
  // The top-level window: set by the window procedure on WM_NCCREATE,
  // cleared on WM_DESTROY and by Dispose, never stored by Open itself.
  HWND nativeWindow = nullptr;
  // The child that fills the client area; not owned, never cleared.
  HWND contentWindow = nullptr;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_WINDOW_WIN32_WINDOW_H_
