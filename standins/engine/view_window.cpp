/*
 * Renders frames into an off-screen bitmap and copies it to a child window when a paint is due.
 * Create makes the window and then either requests a frame or arms a timer that holds the first
 * one back. A request is a posted message, which WindowProc routes through HandleMessage to
 * PresentFrame; that renders, runs the engine's waiting callback and then starts the script. A
 * size change also renders, but leaves the callback alone. Posted frames and the timer need the
 * creating thread to pump messages.
 */
#include "standins/engine/view_window.h"

#include <cstdint>
#include <cstdlib>

#include "standins/engine/frame_painter.h"
#include "standins/engine/live_objects.h"
#include "standins/engine/script_runner.h"
#include "standins/engine/task_window.h"
#include "standins/engine/transcript.h"

namespace standin {

namespace {

constexpr wchar_t kViewWindowClass[] = L"TavolinixStandinView";
constexpr UINT kPresentFrameMessage = WM_APP + 1;
constexpr UINT_PTR kFirstFrameTimerId = 0xF1F;

// Returns TAVOLINIX_STANDIN_FIRST_FRAME_DELAY_MS: how long the first frame is
// held back (0, the default, for none; an unreadable value counts as 0).
std::uint32_t FirstFrameDelayMilliseconds() {
  const std::string text = EnvironmentText("TAVOLINIX_STANDIN_FIRST_FRAME_DELAY_MS");
  char* end = nullptr;
  // Parsing stops at the first character that is not part of the number, so "250" gives 250, while
  // "250ms" leaves `end` at the "m" and counts as 0.
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  return text.empty() || *end != '\0' ? 0 : static_cast<std::uint32_t>(value);
}

bool RegisterViewClass(WNDPROC windowProc) {
  // Runs once per process. A failure is remembered too, so each later Create then returns null
  // without another attempt.
  static const bool registered = [windowProc] {
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = LibraryInstance();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kViewWindowClass;
    return RegisterClassW(&windowClass) != 0;
  }();
  return registered;
}

SIZE ClientSize(HWND hwnd) {
  RECT client{};
  (void)GetClientRect(hwnd, &client);  // a failure leaves the empty rectangle
  return SIZE{client.right - client.left, client.bottom - client.top};
}

}  // namespace

std::unique_ptr<ViewWindow> ViewWindow::Create(int width, int height,
                                               FlutterDesktopViewControllerRef controller) {
  if (!RegisterViewClass(&ViewWindow::WindowProc)) return nullptr;
  // Plain `new`, because the constructor is private and std::make_unique could not reach it.
  // `panel_` is still null while CreateWindowExW runs, so messages of creation take the branches
  // without a panel.
  std::unique_ptr<ViewWindow> view(new ViewWindow(controller));
  // The window procedure takes ownership of the handle in WM_NCCREATE, so
  // that the messages of creation already reach a complete object.
  // Clipping the children keeps the frame's copy from painting over the
  // panel's controls.
  const HWND hwnd = CreateWindowExW(0, kViewWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                    width, height, HWND_MESSAGE, nullptr, LibraryInstance(), view.get());
  if (hwnd == nullptr) return nullptr;
  // Without its controls the view still works: it shows the placeholder.
  if (EnvironmentText("TAVOLINIX_STANDIN_SCRIPT").empty()) view->panel_ = DemoPanel::Create(hwnd, controller);
  const std::uint32_t delay = FirstFrameDelayMilliseconds();
  // The hold is set only once a timer exists to end it. With no delay, or when SetTimer fails, the
  // frame is requested at once.
  if (delay > 0 && SetTimer(hwnd, kFirstFrameTimerId, delay, nullptr) != 0) {
    view->firstFrameHeld_ = true;
  } else {
    view->RequestFrame();
  }
  return view;
}

// Posted rather than sent, so the next-frame callback never runs inside the caller. Create relies
// on this: FlutterDesktopViewControllerCreate ties the view and engine to the controller only
// after Create has returned.
void ViewWindow::RequestFrame() { (void)PostMessageW(Hwnd(), kPresentFrameMessage, 0, 0); }

void ViewWindow::ShowInDemoLog(const std::string& utf8) {
  if (panel_) panel_->AppendToLog(utf8);
}

LRESULT CALLBACK ViewWindow::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* view = static_cast<ViewWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    // After this branch the message goes on to HandleMessage, whose default handling returns the
    // TRUE that WM_NCCREATE needs for creation to continue.
    view->window_.Reset(hwnd);
    (void)SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  } else if (message == WM_NCDESTROY) {
    // The owner is destroying the window: forget it so the owner does not again.
    auto* view = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Destroying a parent window destroys its children as well, so the handle can die before this
    // object does.
    if (view != nullptr) (void)view->window_.Detach();
    (void)SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  auto* view = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages before WM_NCCREATE or after WM_NCDESTROY find no object here.
  if (view == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return view->HandleMessage(hwnd, message, wparam, lparam);
}

LRESULT ViewWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kPresentFrameMessage:
      PresentFrame();
      return 0;
    case WM_TIMER:
      if (wparam != kFirstFrameTimerId) break;
      ReleaseFirstFrame(hwnd);
      return 0;
    case WM_SIZE:
      Resize();
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the frame covers every pixel
    case WM_LBUTTONDOWN:
      (void)SetFocus(hwnd);  // a click gives the content the keyboard, as in the engine's view
      return 0;
    case WM_COMMAND:
      // A command the panel does not take gets the default handling.
      if (panel_ && panel_->HandleCommand(wparam)) return 0;
      break;
    case WM_CTLCOLORLISTBOX:
      // Windows paints the list box background with the brush returned here.
      if (panel_) return reinterpret_cast<LRESULT>(panel_->ColourLog(reinterpret_cast<HDC>(wparam)));
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void ViewWindow::Resize() {
  // Goes first, since RenderFrame draws the backdrop from the panel's layout.
  if (panel_) panel_->Relayout();
  RenderFrame();
}

void ViewWindow::RenderFrame() {
  SIZE size = ClientSize(Hwnd());
  // A view without area keeps its previous frame.
  if (size.cx <= 0 || size.cy <= 0) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size.cx;
  info.bmiHeader.biHeight = -size.cy;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  UniqueMemoryDC dc(CreateCompatibleDC(nullptr));
  if (!bitmap || !dc) return;
  {
    // The inner block deselects the bitmap before it moves to `frame_`: a bitmap can be selected
    // into only one device context at a time, and Paint selects it into its own.
    ScopedSelection selection(dc.Get(), bitmap.Get());
    if (panel_) {
      PaintDemoPanelBackdrop(dc.Get(), size, panel_->Layout());
    } else {
      PaintPlaceholder(dc.Get(), size);
    }
  }
  frame_ = std::move(bitmap);
  (void)InvalidateRect(Hwnd(), nullptr, FALSE);
}

void ViewWindow::ReleaseFirstFrame(HWND hwnd) {
  (void)KillTimer(hwnd, kFirstFrameTimerId);  // a one-shot: the timer repeats otherwise
  // PresentFrame drops requests made during the hold, so the one request below stands in for them.
  firstFrameHeld_ = false;
  RequestFrame();
}

void ViewWindow::PresentFrame() {
  if (firstFrameHeld_) return;
  RenderFrame();
  // Looked up by handle for each frame, so an ended controller or engine is simply not found.
  const ViewController* controller = Live().controllers.Find(controller_);
  Engine* engine = controller != nullptr ? Live().engines.Find(controller->engine) : nullptr;
  // A redraw with no callback waiting ends here: the bitmap is new, but no "frame" line is
  // written.
  if (engine == nullptr || engine->nextFrameCallback == nullptr) return;
  // The slot is emptied first: the callback may set the next one.
  const VoidCallback callback = engine->nextFrameCallback;
  void* const userData = engine->nextFrameUserData;
  engine->nextFrameCallback = nullptr;
  engine->nextFrameUserData = nullptr;
  callback(userData);
  TranscriptLine("frame").Write();
  // Reached after each frame that ran a callback, not just the first.
  StartScriptAfterFirstFrame(controller_);
}

void ViewWindow::Paint() {
  PAINTSTRUCT paint;
  // Needed even without a frame: BeginPaint validates the window, and Windows would otherwise keep
  // sending WM_PAINT.
  const HDC windowDC = BeginPaint(Hwnd(), &paint);
  if (frame_) {
    UniqueMemoryDC source(CreateCompatibleDC(windowDC));
    ScopedSelection selection(source.Get(), frame_.Get());
    const SIZE size = ClientSize(Hwnd());
    (void)BitBlt(windowDC, 0, 0, size.cx, size.cy, source.Get(), 0, 0, SRCCOPY);
  }
  EndPaint(Hwnd(), &paint);
}

}  // namespace standin
