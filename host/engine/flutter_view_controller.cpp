// Implements the view controller: the engine and its view, created together
// and ended together.
#include "host/engine/flutter_view_controller.h"

#include <iostream>

namespace tavolinix_client_wrapper {

FlutterViewController::FlutterViewController(int width, int height,
                                             const tavolinix::LaunchBundle& bundle)
    : engine_(std::make_unique<FlutterEngine>(bundle)) {
  // Without an engine there is nothing to hand over: the library's behaviour
  // for a null engine is not something to rely on.
  if (engine_->has_engine()) {
    controller_ = FlutterDesktopViewControllerCreate(width, height, engine_->RelinquishEngine());
  }
  if (!controller_) {
    std::cerr << "Failed to create view controller." << std::endl;
    // A failed creation has ended the engine it took over.
    engine_->ForgetEngine();
    return;
  }
  view_ = std::make_unique<FlutterView>(FlutterDesktopViewControllerGetView(controller_));
}

FlutterViewController::~FlutterViewController() {
  // Ends the engine as well; engine_, destroyed after this, no longer owns it.
  if (controller_) FlutterDesktopViewControllerDestroy(controller_);
}

std::optional<LRESULT> FlutterViewController::HandleTopLevelWindowProc(HWND window, UINT message,
                                                                       WPARAM wparam,
                                                                       LPARAM lparam) {
  if (!controller_) return std::nullopt;
  LRESULT result = 0;
  if (!FlutterDesktopViewControllerHandleTopLevelWindowProc(controller_, window, message, wparam,
                                                            lparam, &result)) {
    return std::nullopt;
  }
  return result;
}

void FlutterViewController::ForceRedraw() {
  if (controller_) FlutterDesktopViewControllerForceRedraw(controller_);
}

}  // namespace tavolinix_client_wrapper
