// The scripted application's script: one command a line, read into commands.
// Portable: no Win32 (a registered message stays a name until it runs).
#ifndef TAVOLINIX_STANDINS_ENGINE_SCRIPT_PARSER_H_
#define TAVOLINIX_STANDINS_ENGINE_SCRIPT_PARSER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "standins/engine/app_value.h"

namespace standin {

// A window message: a number, or `@NAME` for RegisterWindowMessageW(NAME).
struct MessageSpec {
  std::uint32_t number = 0;
  std::string registeredName;  // empty for a number
};

struct ScriptCommand {
  enum class Kind {
    kInvalid,  // the line cannot be run: `error` says why
    kInvoke,
    kSend,
    kPost,
    kSendMessage,
    kDpiChanged,
    kSnapshot,
    kSleep,
    kWait,
    kMenu,
    kShellRestart,
    kHandle,
    kClose,
    kBlock,
    kCrash,
    kThrow,
    kAbort,
    kChatter,
    // The faults of the watchdog's tests, each as a plugin or the engine
    // would cause it:
    kOverflow,         // `overflow`: recursion on the window's thread until the stack overflows
    kCrashThread,      // `crash-thread`: an access violation on a second thread; the window's runs on
    kCrashHeapLocked,  // `crash-heap-locked`: a second thread holds the process heap's lock, then
                       // an access violation on the window's thread (a crash inside the allocator)
    kFastFail,         // `fastfail`: __fastfail(FAST_FAIL_FATAL_APP_EXIT): no handler runs on Windows
    kExit,             // `exit CODE`: ExitProcess(CODE), as a library that gives up
    kOnce,             // `once NAME`: ends the script when NAME exists beside the transcript,
                       // otherwise creates it and goes on
    kWatched,          // `watched MS`: goes on once a watchdog has taken this instance on (its
                       // id in the instance's crash channel); a script-error after MS without
    kFollow,           // `follow FILE`: runs the lines appended to FILE from now on, until a
                       // line `end` (a harness times the commands, not the script)
  };
  Kind kind = Kind::kInvalid;
  int line = 0;       // 1-based line number in the script
  std::string error;  // kInvalid

  std::string channel;                // invoke, send; wait (empty: any channel)
  std::string method;                 // invoke
  AppValue argument;                  // invoke
  std::vector<std::uint8_t> bytes;    // send
  MessageSpec message;                // post, sendmsg, handle
  std::uint64_t wparam = 0;           // post, sendmsg
  std::int64_t lparam = 0;            // post, sendmsg; handle: the result
  std::uint32_t dpi = 0;              // dpichanged
  std::int32_t rect[4] = {0, 0, 0, 0};  // dpichanged: left, top, right, bottom
  std::uint32_t milliseconds = 0;     // sleep, wait, block
  std::uint32_t byteCount = 0;        // chatter
  std::uint32_t exitCode = 0;         // exit
  std::string fileName;               // once: a plain file name, no folder; follow: a path
  std::string lineType;               // wait
  int menuItem = 0;                   // menu: 1-based item, 0 for cancel
};

// Returns the commands of `script`, skipping blank lines and lines that start
// with '#'. A line that cannot be read becomes a kInvalid command in its place,
// so that it is reported when the script reaches it.
std::vector<ScriptCommand> ParseScript(const std::string& script);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_SCRIPT_PARSER_H_
