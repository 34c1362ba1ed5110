#include "host/entry/console.h"
#include "host/entry/console_close.h"

#include <windows.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace tavolinix {
namespace {

// With a console already there, AllocConsole fails: nothing may be redirected
// and the engine library may not be asked to resync.
TEST(AttachOrCreateConsole, ChangesNothingWhenAConsoleExists) {
  // Whether Wine gave the runner a console depends on how it was started; this
  // makes sure there is one (it fails harmlessly when one exists).
  (void)AllocConsole();
  char path[MAX_PATH];
  ASSERT_NE(GetTempPathA(MAX_PATH, path), 0u);
  const std::string transcript = std::string(path) + "console_test_transcript.jsonl";
  DeleteFileA(transcript.c_str());
  SetEnvironmentVariableA("TAVOLINIX_STANDIN_TRANSCRIPT", transcript.c_str());
  const HANDLE outputBefore = GetStdHandle(STD_OUTPUT_HANDLE);

  AttachOrCreateConsole();

  SetEnvironmentVariableA("TAVOLINIX_STANDIN_TRANSCRIPT", nullptr);
  EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), outputBefore);
  std::ifstream lines(transcript);
  std::string line;
  EXPECT_FALSE(std::getline(lines, line)) << "unexpected engine call: " << line;
  DeleteFileA(transcript.c_str());
}

// A Ctrl+C typed in the parent's shell for another program leaves the till
// alone; in a console of the host's own it closes the window; closing the
// console always does, holding the process for the shutdown.
TEST(ConsoleCloseHandler, EachControlEventHasItsActionPerConsoleOwner) {
  const struct {
    DWORD event;
    ConsoleOwner owner;
    ConsoleAction action;
  } cases[] = {
      {CTRL_C_EVENT, ConsoleOwner::kParentConsole, ConsoleAction::kIgnore},
      {CTRL_BREAK_EVENT, ConsoleOwner::kParentConsole, ConsoleAction::kIgnore},
      {CTRL_C_EVENT, ConsoleOwner::kOwnConsole, ConsoleAction::kCloseWindow},
      {CTRL_BREAK_EVENT, ConsoleOwner::kOwnConsole, ConsoleAction::kCloseWindow},
      {CTRL_CLOSE_EVENT, ConsoleOwner::kParentConsole, ConsoleAction::kCloseWindowAndWait},
      {CTRL_CLOSE_EVENT, ConsoleOwner::kOwnConsole, ConsoleAction::kCloseWindowAndWait},
      {CTRL_LOGOFF_EVENT, ConsoleOwner::kParentConsole, ConsoleAction::kDefault},
      {CTRL_SHUTDOWN_EVENT, ConsoleOwner::kOwnConsole, ConsoleAction::kDefault},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(ConsoleActionFor(row.event, row.owner), row.action) << row.event;
  }
}

}  // namespace
}  // namespace tavolinix
