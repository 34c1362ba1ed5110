// The view controller and view functions: creation that takes the engine
// over (and ends it when no view can be made), the top-level window hook,
// redraw, destruction.
#include <objbase.h>

#include <memory>
#include <string>

#include "host/engine/flutter_desktop_api.h"
#include "standins/engine/engine_messages.h"
#include "standins/engine/live_objects.h"
#include "standins/engine/script_runner.h"
#include "standins/engine/transcript.h"
#include "standins/engine/view_window.h"
#include "standins/engine/window_hook.h"

using standin::Live;

namespace {

void RecordView(int width, int height, bool ok) {
  standin::TranscriptLine("view").AddInt("width", width).AddInt("height", height).AddBool("ok", ok).Write();
}

}  // namespace

FlutterDesktopViewControllerRef FlutterDesktopViewControllerCreate(int width, int height,
                                                                   FlutterDesktopEngineRef engine) {
  standin::Engine* found = standin::FindEngine(engine, __func__);
  if (found == nullptr || found->controller != nullptr) {
    // Unknown, ended, or already taken over by another controller: not ours to end.
    if (found != nullptr) standin::ReportMisuse(__func__, engine);
    RecordView(width, height, false);
    return nullptr;
  }
  if (!standin::IsCompleteBundle(found->bundle)) {
    // The engine's own message, as a real engine writes one on its standard
    // error when the application cannot be loaded.
    standin::WriteEngineMessage("flutter_windows (stand-in): the application bundle is incomplete; no view.");
    standin::EndEngine(engine);
    RecordView(width, height, false);
    return nullptr;
  }
  auto controller = std::make_unique<standin::ViewController>();
  controller->engine = engine;
  const FlutterDesktopViewControllerRef handle = Live().controllers.Add(std::move(controller));
  auto view = std::make_unique<standin::View>();
  view->controller = handle;
  view->window = standin::ViewWindow::Create(width, height, handle);
  if (!view->window) {
    Live().controllers.Remove(handle);
    standin::EndEngine(engine);
    RecordView(width, height, false);
    return nullptr;
  }
  Live().controllers.Find(handle)->view = Live().views.Add(std::move(view));
  found->controller = handle;
  RecordView(width, height, true);
  return handle;
}

namespace {

// Returns the calling thread's COM apartment: "sta", "mta", "implicit-mta"
// (the thread is in none of its own, but the process has a multithreaded
// one), "other" or "none". An engine and plugins built on COM objects of the
// host's single-threaded apartment must end before that apartment does.
std::string ComApartment() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return "none";
  if (type == APTTYPE_STA || type == APTTYPE_MAINSTA) return "sta";
  if (type != APTTYPE_MTA) return "other";
  return qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA ? "implicit-mta" : "mta";
}

}  // namespace

void FlutterDesktopViewControllerDestroy(FlutterDesktopViewControllerRef controller) {
  const standin::ViewController* found = standin::FindController(controller, __func__);
  if (found == nullptr) return;
  const FlutterDesktopEngineRef engine = found->engine;
  standin::StopScriptOf(controller);
  Live().views.Remove(found->view);
  standin::EndEngine(engine);
  Live().controllers.Remove(controller);
  standin::TranscriptLine("destroy").AddString("comApartment", ComApartment()).Write();
}

FlutterDesktopEngineRef FlutterDesktopViewControllerGetEngine(FlutterDesktopViewControllerRef controller) {
  const standin::ViewController* found = standin::FindController(controller, __func__);
  return found != nullptr ? found->engine : nullptr;
}

FlutterDesktopViewRef FlutterDesktopViewControllerGetView(FlutterDesktopViewControllerRef controller) {
  const standin::ViewController* found = standin::FindController(controller, __func__);
  return found != nullptr ? found->view : nullptr;
}

void FlutterDesktopViewControllerForceRedraw(FlutterDesktopViewControllerRef controller) {
  const standin::ViewController* found = standin::FindController(controller, __func__);
  if (found == nullptr) return;
  standin::TranscriptLine("redraw").Write();
  if (const standin::View* view = Live().views.Find(found->view)) view->window->RequestFrame();
}

bool FlutterDesktopViewControllerHandleTopLevelWindowProc(FlutterDesktopViewControllerRef controller,
                                                          HWND hwnd, UINT message, WPARAM wparam,
                                                          LPARAM lparam, LRESULT* result) {
  const standin::ViewController* found = standin::FindController(controller, __func__);
  if (found == nullptr) return false;
  return standin::HandleTopLevelMessage(found->engine, hwnd, message, wparam, lparam, result);
}

HWND FlutterDesktopViewGetHWND(FlutterDesktopViewRef view) {
  const standin::View* found = standin::FindView(view, __func__);
  return found != nullptr ? found->window->Hwnd() : nullptr;
}
