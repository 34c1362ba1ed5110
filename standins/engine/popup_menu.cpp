#include "standins/engine/popup_menu.h"

namespace standin {

namespace {

constexpr wchar_t kPopupMenuClass[] = L"#32768";

// NOTE: the menu's modal loop reads keyboard messages from the thread's
// queue whatever window they were posted to, so posted keys act exactly like
// typed ones, without depending on which window has the focus.
void PressKey(HWND popup, WPARAM key) {
  (void)PostMessageW(popup, WM_KEYDOWN, key, 1);
  (void)PostMessageW(popup, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
}

bool IsSeparator(HMENU menu, int position) {
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE;
  return GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info) &&
         (info.fType & MFT_SEPARATOR) != 0;
}

}  // namespace

HWND FindOpenPopupMenu() {
  HWND candidate = nullptr;
  while ((candidate = FindWindowExW(nullptr, candidate, kPopupMenuClass, nullptr)) != nullptr) {
    DWORD processId = 0;
    (void)GetWindowThreadProcessId(candidate, &processId);
    if (processId == GetCurrentProcessId() && IsWindowVisible(candidate)) return candidate;
  }
  return nullptr;
}

void CancelPopupMenu(HWND popup) { PressKey(popup, VK_ESCAPE); }

std::string ChoosePopupMenuItem(HWND popup, int item) {
  const HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
  const int count = menu != nullptr ? GetMenuItemCount(menu) : -1;
  if (count < 0) return "cannot read the open menu";
  if (item > count) return "the menu has only " + std::to_string(count) + " items";
  if (IsSeparator(menu, item - 1)) return "item " + std::to_string(item) + " is a separator";
  // With nothing selected yet, Down selects the first item; the arrow keys
  // skip separators: so one press for each other item up to ours.
  for (int position = 0; position < item; ++position) {
    if (!IsSeparator(menu, position)) PressKey(popup, VK_DOWN);
  }
  PressKey(popup, VK_RETURN);
  return "";
}

}  // namespace standin
