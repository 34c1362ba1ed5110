// flutter::FlutterViewController and flutter::FlutterView: the engine's view
// inside a host window.
#ifndef TAVOLINIX_HOST_ENGINE_FLUTTER_VIEW_CONTROLLER_H_
#define TAVOLINIX_HOST_ENGINE_FLUTTER_VIEW_CONTROLLER_H_

#include <windows.h>

#include <memory>
#include <optional>

#include "host/engine/client_wrapper_namespace.h"
#include "host/engine/flutter_desktop_api.h"
#include "host/engine/flutter_engine.h"
#include "host/engine/launch_bundle.h"

namespace tavolinix_client_wrapper {

class FlutterView {
 public:
  explicit FlutterView(FlutterDesktopViewRef view) : view_(view) {}

  // Returns the child window that shows the engine's output.
  HWND GetNativeWindow() const { return FlutterDesktopViewGetHWND(view_); }

 private:
  FlutterDesktopViewRef view_;
};

class FlutterViewController {
 public:
  // Creates the engine from `bundle` and a view of width x height physical
  // pixels for it. On failure writes "Failed to create view controller." to
  // standard error; engine() still exists then, view() does not.
  FlutterViewController(int width, int height, const tavolinix::LaunchBundle& bundle);
  // Ends the view and the engine it took over.
  ~FlutterViewController();
  FlutterViewController(const FlutterViewController&) = delete;
  FlutterViewController& operator=(const FlutterViewController&) = delete;

  // Returns the engine object (always present after construction).
  FlutterEngine* engine() const { return engine_.get(); }
  // Returns the view, or null when the view could not be created.
  FlutterView* view() const { return view_.get(); }

  // Offers a top-level window message to the engine and its plugins; returns
  // the result when one of them handled it.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam);

  // Asks the engine to draw a new frame even though nothing changed.
  void ForceRedraw();

 private:
  std::unique_ptr<FlutterEngine> engine_;
  FlutterDesktopViewControllerRef controller_ = nullptr;
  std::unique_ptr<FlutterView> view_;
};

}  // namespace tavolinix_client_wrapper

#endif  // TAVOLINIX_HOST_ENGINE_FLUTTER_VIEW_CONTROLLER_H_
