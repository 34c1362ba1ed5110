// The script commands that act at once on the host's window or channels.
#ifndef TAVOLINIX_STANDINS_ENGINE_SCRIPT_COMMANDS_H_
#define TAVOLINIX_STANDINS_ENGINE_SCRIPT_COMMANDS_H_

#include <windows.h>

#include <string>

#include "host/engine/flutter_desktop_api.h"
#include "standins/engine/script_parser.h"

namespace standin {

// What a script acts on: the view controller whose first frame started it.
// Every accessor looks again, since the host may destroy it at any message.
class ScriptTarget {
 public:
  explicit ScriptTarget(FlutterDesktopViewControllerRef controller) : controller_(controller) {}

  // Returns the engine, or null once the controller was destroyed.
  FlutterDesktopEngineRef Engine() const;
  // Returns the view's window, or null once the controller was destroyed.
  HWND View() const;
  // Returns the view's parent at the top (GetAncestor GA_ROOT) at this moment.
  HWND TopLevel() const;

 private:
  FlutterDesktopViewControllerRef controller_;
};

// Runs a command that completes at once (not sleep, wait or menu). Returns an
// error text, empty when it ran.
std::string RunImmediateCommand(const ScriptCommand& command, const ScriptTarget& target);

// Returns `name` as a path: a name without a folder goes beside the
// transcript (in the working folder without one), a path stays as it is.
std::wstring PathBesideTranscript(const std::string& name);

// `once NAME`: returns true when the file NAME already exists beside the
// transcript (a run before this one passed here); otherwise creates it and
// returns false. Without a transcript the file goes in the working folder.
bool MarkRunOnce(const std::string& fileName);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_SCRIPT_COMMANDS_H_
