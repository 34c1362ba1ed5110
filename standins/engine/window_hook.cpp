/*
 * Decides whether the engine takes a top-level window message before the host handles it.
 * HandleTopLevelMessage tries the engine's delegates, then a table that HandleMessageFromNowOn
 * fills and ForgetScriptHandledMessages empties. That table is shared by all engines in the
 * process.
 */
#include "standins/engine/window_hook.h"

#include <map>
#include <stdexcept>
#include <vector>

#include "standins/engine/live_objects.h"

namespace standin {

namespace {

// The messages a script's `handle` commands claimed, with their results.
std::map<UINT, LRESULT>& ScriptHandledMessages() {
  static std::map<UINT, LRESULT> messages;
  return messages;
}

}  // namespace

bool HandleTopLevelMessage(FlutterDesktopEngineRef engine, HWND hwnd, UINT message, WPARAM wparam,
                           LPARAM lparam, LRESULT* result) {
  const Engine* found = Live().engines.Find(engine);
  if (found == nullptr) return false;
  // Checked before the delegates, so none of them can swallow the scripted throw.
  if (message == ThrowingMessage()) throw std::runtime_error("flutter_windows (stand-in): scripted throw");
  // A copy: a delegate may unregister itself (or another) while it runs.
  const std::vector<WindowProcDelegate> delegates = found->windowProcDelegates;
  for (const WindowProcDelegate& delegate : delegates) {
    // Fresh for each delegate, so a value left by one that declined never reaches the host.
    LRESULT delegateResult = 0;
    if (delegate.callback(hwnd, message, wparam, lparam, delegate.userData, &delegateResult)) {
      if (result != nullptr) *result = delegateResult;
      return true;
    }
  }
  const auto claimed = ScriptHandledMessages().find(message);
  if (claimed == ScriptHandledMessages().end()) return false;
  if (result != nullptr) *result = claimed->second;
  return true;
}

UINT ThrowingMessage() {
  // Windows gives the same number for the same text throughout a session, so other processes can
  // obtain it too.
  static const UINT message = RegisterWindowMessageW(L"TavolinixStandIn.Throw");
  return message;
}

// A second claim on a message replaces its earlier result.
void HandleMessageFromNowOn(UINT message, LRESULT result) { ScriptHandledMessages()[message] = result; }

void ForgetScriptHandledMessages() { ScriptHandledMessages().clear(); }

}  // namespace standin
