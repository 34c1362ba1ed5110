// Finding and driving the popup menu that the host opened, the way a user
// would with the keyboard.
#ifndef TAVOLINIX_STANDINS_ENGINE_POPUP_MENU_H_
#define TAVOLINIX_STANDINS_ENGINE_POPUP_MENU_H_

#include <windows.h>

#include <string>

namespace standin {

// Returns a visible popup menu window (class "#32768") of this process, or null.
HWND FindOpenPopupMenu();

// Closes `popup` without a choice (Escape).
void CancelPopupMenu(HWND popup);

// Chooses the `item`-th entry (from 1, separators count) of `popup` with the
// arrow keys and Enter. Returns an error text, empty when the keys were sent.
std::string ChoosePopupMenuItem(HWND popup, int item);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_POPUP_MENU_H_
