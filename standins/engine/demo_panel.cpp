/*
 * Builds the panel's controls, places them from the computed layout and turns clicks into method
 * calls. A click enters through HandleCommand, which maps the control id to a row of kDemoButtons;
 * SendButtonCall then encodes that row and sends it through the engine of the controller. Relayout
 * serves both the first placement, at the end of Create, and later changes of size or DPI. Text
 * for the log takes its own path through AppendToLog.
 */
#include "standins/engine/demo_panel.h"

#include <algorithm>
#include <string>

#include "standins/engine/app_channel.h"
#include "standins/engine/app_codec.h"
#include "standins/engine/demo_log_text.h"
#include "standins/engine/demo_palette.h"
#include "standins/engine/live_objects.h"
#include "standins/engine/task_window.h"
#include "standins/engine/transcript.h"

namespace standin {

namespace {

// One button: its label and the call it makes, as the application would.
struct DemoButton {
  const wchar_t* label;
  const char* method;
  // The call's string argument; null for a call without argument.
  const char* stringArgument;
};

// The row number decides both the control id and the layout slot: row 2 gets id 0x102 and the
// rectangle `layout_.buttons[2]`. Keep the number of rows equal to kDemoButtonCount, since a
// missing row would compile as null pointers.
constexpr DemoButton kDemoButtons[kDemoButtonCount] = {
    {L"Toggle fullscreen", "toggleFullscreen", nullptr},
    {L"Is fullscreen?", "isFullscreen", nullptr},
    {L"Show tray icon", "initTray", nullptr},
    {L"Remove tray icon", "destroyTray", nullptr},
    {L"Play sound", "playSound", "sounds/new_order.wav"},
};

// The control id of the first button; the others follow in table order.
constexpr int kFirstButtonId = 0x100;
// Lies outside the button ids 0x100 to 0x104, so HandleCommand does not take the log for a button.
constexpr int kLogId = 0x1FF;
// Enough to scroll back through a demo session; older lines are dropped.
constexpr LRESULT kLogLineLimit = 500;

HWND MakeControl(HWND parent, const wchar_t* windowClass, const wchar_t* text, DWORD style, int id) {
  // The control starts with no size and gets its place in Relayout. For a child window the menu
  // parameter carries the control id, which comes back in WM_COMMAND.
  return CreateWindowExW(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), LibraryInstance(), nullptr);
}

UniqueFont MakeTextFont(int height) {
  // A negative height asks GDI for the character height instead of the taller cell height, which
  // is what the layout's font measures mean.
  return UniqueFont(CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                DEFAULT_PITCH | FF_SWISS, L"Segoe UI"));
}

void Place(HWND control, const RECT& rect) {
  (void)MoveWindow(control, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

// Returns the local time of day as "hh:mm:ss".
std::wstring TimeOfDay() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t text[16];
  (void)swprintf(text, 16, L"%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
  return text;
}

}  // namespace

DemoPanel::DemoPanel(HWND view, FlutterDesktopViewControllerRef controller)
    : view_(view), controller_(controller), logBackground_(CreateSolidBrush(kLogBackground)) {}

std::unique_ptr<DemoPanel> DemoPanel::Create(HWND view, FlutterDesktopViewControllerRef controller) {
  std::unique_ptr<DemoPanel> panel(new DemoPanel(view, controller));
  for (std::size_t i = 0; i < kDemoButtonCount; ++i) {
    panel->buttons_[i] = MakeControl(view, L"BUTTON", kDemoButtons[i].label, WS_TABSTOP | BS_PUSHBUTTON,
                                     kFirstButtonId + static_cast<int>(i));
  }
  panel->log_ = MakeControl(view, L"LISTBOX", L"", WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL, kLogId);
  // Checked once after all controls were tried, so some may exist and others not; DestroyControls
  // skips the null ones.
  if (panel->log_ == nullptr || std::find(panel->buttons_.begin(), panel->buttons_.end(), nullptr) !=
                                    panel->buttons_.end()) {
    // The view lives on with its placeholder: leave no half panel in it.
    panel->DestroyControls();
    return nullptr;
  }
  panel->Relayout();
  return panel;
}

void DemoPanel::DestroyControls() {
  for (HWND& button : buttons_) {
    if (button != nullptr) (void)DestroyWindow(button);
    button = nullptr;
  }
  if (log_ != nullptr) (void)DestroyWindow(log_);
  log_ = nullptr;
}

void DemoPanel::Relayout() {
  RECT client{};
  (void)GetClientRect(view_, &client);  // a failure lays out for the empty rectangle
  const UINT dpi = FlutterDesktopGetDpiForHWND(view_);
  layout_ = LayOutDemoPanel(SIZE{client.right, client.bottom}, dpi);
  // `fontDpi_` starts at 0, so the first layout makes a font. A later call at the same DPI only
  // moves the controls and keeps the font.
  if (dpi != fontDpi_) {
    UniqueFont font = MakeTextFont(layout_.textFontHeight);
    const WPARAM fontParameter = reinterpret_cast<WPARAM>(font.Get());
    for (HWND button : buttons_) (void)SendMessageW(button, WM_SETFONT, fontParameter, TRUE);
    (void)SendMessageW(log_, WM_SETFONT, fontParameter, TRUE);
    // The controls no longer use the old font: it can go now.
    font_ = std::move(font);
    fontDpi_ = dpi;
  }
  for (std::size_t i = 0; i < kDemoButtonCount; ++i) Place(buttons_[i], layout_.buttons[i]);
  Place(log_, layout_.log);
}

bool DemoPanel::HandleCommand(WPARAM wparam) {
  const int id = LOWORD(wparam);
  // The high word is the notification and the low word the control id. Id 0x103 passes the range
  // check and becomes index 3, the "destroyTray" row.
  if (HIWORD(wparam) != BN_CLICKED || id < kFirstButtonId ||
      id >= kFirstButtonId + static_cast<int>(kDemoButtonCount)) {
    return false;
  }
  SendButtonCall(static_cast<std::size_t>(id - kFirstButtonId));
  return true;
}

HBRUSH DemoPanel::ColourLog(HDC dc) const {
  (void)SetTextColor(dc, kLogText);
  (void)SetBkColor(dc, kLogBackground);
  // The brush fills the parts of the log without text. It stays owned by the panel, so the
  // receiver must not delete it.
  return logBackground_.Get();
}

void DemoPanel::AppendToLog(const std::string& utf8) {
  const std::wstring line = TimeOfDay() + L"   " + WideFromUtf8(utf8);
  const LRESULT index = SendMessageW(log_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  if (index == LB_ERR || index == LB_ERRSPACE) return;
  LRESULT count = index + 1;
  if (count > kLogLineLimit) count = SendMessageW(log_, LB_DELETESTRING, 0, 0);
  (void)SendMessageW(log_, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
}

void DemoPanel::SendButtonCall(std::size_t index) {
  const ViewController* controller = Live().controllers.Find(controller_);
  if (controller == nullptr) return;
  const DemoButton& button = kDemoButtons[index];
  // A default AppValue stands for "no argument", the same value that the log text shows as "(no
  // value)".
  const AppValue argument = button.stringArgument != nullptr ? AppValue(button.stringArgument) : AppValue();
  SendToHost(controller->engine, kWindowChannel, EncodeMethodCall(button.method, argument),
             std::string(button.method));
}

}  // namespace standin
