// The scripted application's driver: runs the commands of the script named
// by TAVOLINIX_STANDIN_SCRIPT in order, from a timer of the stand-in's own
// window, so the message loop keeps running between them (and inside a popup
// menu's modal loop, whose timers keep firing). One tick runs a batch of
// consecutive commands that complete at once, for a few milliseconds at most;
// a command that waits (sleep, wait, menu) or closes the window starts a tick
// of its own, and once a tick has posted a message only further posts join
// it, so every other command still finds the posted messages handled.
#ifndef TAVOLINIX_STANDINS_ENGINE_SCRIPT_RUNNER_H_
#define TAVOLINIX_STANDINS_ENGINE_SCRIPT_RUNNER_H_

#include "host/engine/flutter_desktop_api.h"

namespace standin {

// Starts the script for `controller` once per process, when a next-frame
// callback has run; does nothing without TAVOLINIX_STANDIN_SCRIPT.
void StartScriptAfterFirstFrame(FlutterDesktopViewControllerRef controller);

// Ends the script of `controller`, which is being destroyed: nothing is left
// for its commands to act on. `script-end` is written only when every
// command had already run (a script that ends with `close`).
void StopScriptOf(FlutterDesktopViewControllerRef controller);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_SCRIPT_RUNNER_H_
