/*
 * Writes straight to the standard error handle, looked up at each call, so a handle the process
 * sets later is used from then on.
 */
#include "standins/engine/engine_messages.h"

#include <windows.h>

#include <string>

namespace standin {

void WriteEngineMessage(const char* text) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const std::string line = std::string(text) + "\n";
  DWORD written = 0;
  (void)WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);  // best effort
}

}  // namespace standin
