// Reading the scripted application's commands: every command's arguments,
// numbers in both bases, and lines that cannot be run.
#include <gtest/gtest.h>

#include <string>

#include "standins/engine/app_json.h"
#include "standins/engine/script_parser.h"

namespace {

using Kind = standin::ScriptCommand::Kind;
using standin::ParseScript;
using standin::ScriptCommand;

// A helper that returns a value can't use ASSERT, so a wrong count is recorded here and an empty
// result falls back to a default command instead of reading past the end.
ScriptCommand One(const std::string& line) {
  const auto commands = ParseScript(line);
  EXPECT_EQ(commands.size(), 1u) << line;
  return commands.empty() ? ScriptCommand() : commands[0];
}

TEST(ScriptParser, SkipsBlankAndCommentLinesAndKeepsLineNumbers) {
  const auto commands = ParseScript("\xEF\xBB\xBFsnapshot\n\n# a comment\n   # indented comment\r\n\t\nclose\r\n");
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].kind, Kind::kSnapshot);
  EXPECT_EQ(commands[0].line, 1);
  EXPECT_EQ(commands[1].kind, Kind::kClose);
  EXPECT_EQ(commands[1].line, 6);
}

TEST(ScriptParser, InvokeTakesTheRestOfTheLineAsJson) {
  // The double space before the JSON and the blank after it vanish, while the space inside the
  // quotes survives.
  ScriptCommand command = One("invoke app.tavolinix/window playSound  \"sounds/a b.wav\" ");
  EXPECT_EQ(command.kind, Kind::kInvoke);
  EXPECT_EQ(command.channel, "app.tavolinix/window");
  EXPECT_EQ(command.method, "playSound");
  EXPECT_EQ(standin::ToJson(command.argument), "\"sounds/a b.wav\"");

  command = One("invoke app.tavolinix/window isFullscreen");
  EXPECT_EQ(command.kind, Kind::kInvoke);
  EXPECT_EQ(standin::ToJson(command.argument), "null");

  command = One("invoke c m {\"a\": [1, 2.5]}");
  EXPECT_EQ(standin::ToJson(command.argument), "{\"a\":[1,2.5]}");
}

TEST(ScriptParser, ReadsEveryCommand) {
  // Hex digits pair up in either case, so 0102aB gives 01 02 ab. A send without digits is an empty
  // message, not an error.
  ScriptCommand command = One("send app.tavolinix/window 0102aB");
  EXPECT_EQ(command.kind, Kind::kSend);
  EXPECT_EQ(command.bytes, (std::vector<std::uint8_t>{0x01, 0x02, 0xab}));
  EXPECT_TRUE(One("send c").bytes.empty());

  command = One("post 0x8001 0 0x0205");
  EXPECT_EQ(command.kind, Kind::kPost);
  EXPECT_EQ(command.message.number, 0x8001u);
  EXPECT_EQ(command.wparam, 0u);
  EXPECT_EQ(command.lparam, 0x0205);

  // The @ form stores a name in place of a number. A negative wparam wraps to unsigned, so -1 sets
  // all 64 bits.
  command = One("sendmsg @TaskbarCreated -1 -2");
  EXPECT_EQ(command.kind, Kind::kSendMessage);
  EXPECT_EQ(command.message.registeredName, "TaskbarCreated");
  EXPECT_EQ(command.wparam, ~std::uint64_t{0});
  EXPECT_EQ(command.lparam, -2);

  // The signed lparam also takes a full 64-bit hex pattern: sixteen F digits read as -1.
  command = One("post 274 0xF020 0xFFFFFFFFFFFFFFFF");
  EXPECT_EQ(command.message.number, 274u);
  EXPECT_EQ(command.wparam, 0xF020u);
  EXPECT_EQ(command.lparam, -1);

  command = One("dpichanged 144 -10 20 0x7d0 1200");
  EXPECT_EQ(command.kind, Kind::kDpiChanged);
  EXPECT_EQ(command.dpi, 144u);
  EXPECT_EQ(command.rect[0], -10);
  EXPECT_EQ(command.rect[2], 2000);
  EXPECT_EQ(command.rect[3], 1200);

  command = One("sleep 250");
  EXPECT_EQ(command.kind, Kind::kSleep);
  EXPECT_EQ(command.milliseconds, 250u);

  // The last word is the timeout, so the channel between it and the line type can be left out and
  // then stays empty.
  command = One("wait reply 3000");
  EXPECT_EQ(command.kind, Kind::kWait);
  EXPECT_EQ(command.lineType, "reply");
  EXPECT_EQ(command.channel, "");
  EXPECT_EQ(command.milliseconds, 3000u);

  command = One("wait call app.tavolinix/window 0x10");
  EXPECT_EQ(command.channel, "app.tavolinix/window");
  EXPECT_EQ(command.milliseconds, 16u);

  // Cancel is stored as item 0. The number 0 itself is refused below, so real items count from 1.
  command = One("menu cancel");
  EXPECT_EQ(command.kind, Kind::kMenu);
  EXPECT_EQ(command.menuItem, 0);
  EXPECT_EQ(One("menu 3").menuItem, 3);

  // The message to claim goes into `message`, and the answer to give for it into `lparam`.
  command = One("handle 0x001A 1");
  EXPECT_EQ(command.kind, Kind::kHandle);
  EXPECT_EQ(command.message.number, 0x1Au);
  EXPECT_EQ(command.lparam, 1);

  EXPECT_EQ(One("shell-restart").kind, Kind::kShellRestart);
  EXPECT_EQ(One("snapshot").kind, Kind::kSnapshot);
  EXPECT_EQ(One("close").kind, Kind::kClose);
  EXPECT_EQ(One("crash").kind, Kind::kCrash);

  command = One("block 0x10");
  EXPECT_EQ(command.kind, Kind::kBlock);
  EXPECT_EQ(command.milliseconds, 16u);

  EXPECT_EQ(One("throw").kind, Kind::kThrow);
  EXPECT_EQ(One("abort").kind, Kind::kAbort);
  command = One("chatter 1048576");
  EXPECT_EQ(command.kind, Kind::kChatter);
  EXPECT_EQ(command.byteCount, 1048576u);

  // The rest of the line is the file name: its inner space stays and the trailing one is dropped.
  command = One("follow C:\\soak run\\calls.txt ");
  EXPECT_EQ(command.kind, Kind::kFollow);
  EXPECT_EQ(command.fileName, "C:\\soak run\\calls.txt");
}

// A bad line still yields one command, which carries its line number and an error text. The
// numeric cases sit just past a limit: 0x100000000 needs 33 bits, 0x10000000000000000 needs 65,
// and 2147483648 is one more than a signed 32-bit edge can hold.
TEST(ScriptParser, LinesThatCannotRunBecomeErrorsInPlace) {
  for (const char* line :
       {"jump 3", "invoke", "invoke channel", "invoke c m {", "send", "send c 012", "send c zz",
        "send c 00 11", "post 1 2", "post x 0 0", "post 1 0 1.5", "post @ 0 0", "post 0x 0 0",
        "sendmsg 0x100000000 0 0", "post 1 0 0x10000000000000000", "dpichanged 96 0 0 0",
        "dpichanged 96 0 0 0 2147483648", "sleep", "sleep -1", "wait reply", "wait 100",
        "wait a b c 100", "follow", "menu", "menu 0", "menu first", "handle 1", "snapshot now", "close 1", "block", "block -5", "crash now",
        "throw up", "abort 3", "chatter", "chatter -1", "chatter 0x100000000"}) {
    const ScriptCommand command = One(line);
    EXPECT_EQ(command.kind, Kind::kInvalid) << line;
    EXPECT_FALSE(command.error.empty()) << line;
    EXPECT_EQ(command.line, 1) << line;
  }
}

}  // namespace
