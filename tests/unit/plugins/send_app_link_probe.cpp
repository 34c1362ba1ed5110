// A second launch in miniature: calls SendAppLink with the window named by
// TAVOLINIX_TEST_LINK_WINDOW (a decimal handle), so that the link carries this
// process's own arguments. Exit code: 0 delivered, 1 not delivered, 2 no window.
#include <windows.h>

#include <cstdlib>

#include "host/plugins/plugin_imports.h"

int main() {
  char text[32];
  const DWORD length = GetEnvironmentVariableA("TAVOLINIX_TEST_LINK_WINDOW", text, sizeof text);
  if (length == 0 || length >= sizeof text) return 2;
  const auto window = reinterpret_cast<HWND>(std::strtoull(text, nullptr, 10));
  return SendAppLink(window) ? 0 : 1;
}
