#include "standins/engine/script_parser.h"

#include <limits>

#include "standins/engine/app_json.h"

namespace standin {

namespace {

// The carriage return counts as blank because lines are split at '\n' alone: in a script with CRLF
// line ends it would otherwise stick to the last argument.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Returns the next blank-separated token from `position` on ("" at the end).
std::string NextToken(const std::string& line, std::size_t& position) {
  while (position < line.size() && IsBlank(line[position])) ++position;
  const std::size_t start = position;
  while (position < line.size() && !IsBlank(line[position])) ++position;
  // At the end of the line `start` equals the line's size, for which substr gives an empty string
  // instead of throwing.
  return line.substr(start, position - start);
}

// Returns the rest of the line from `position` on, without surrounding blanks.
std::string Rest(const std::string& line, std::size_t position) {
  std::size_t end = line.size();
  while (position < end && IsBlank(line[position])) ++position;
  while (end > position && IsBlank(line[end - 1])) --end;
  return line.substr(position, end - position);
}

// Reads a decimal or 0x-hexadecimal number with an optional '-': its
// magnitude and sign. False when it is no such number or exceeds 64 bits.
bool ReadNumber(const std::string& text, std::uint64_t& magnitude, bool& negative) {
  std::size_t position = 0;
  negative = !text.empty() && text[0] == '-';
  if (negative) ++position;
  unsigned base = 10;
  // The prefix is looked for after the sign, so "-0x10" gives magnitude 16 with `negative` set.
  if (text.compare(position, 2, "0x") == 0 || text.compare(position, 2, "0X") == 0) {
    base = 16;
    position += 2;
  }
  // Refuses text without digits: "", "-" and "0x".
  if (position == text.size()) return false;
  magnitude = 0;
  for (; position < text.size(); ++position) {
    const char c = text[position];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    // Tests for overflow before multiplying, since unsigned arithmetic would wrap silently. In
    // decimal, 1844674407370955161 may still take the digit 5, which gives the 64-bit maximum, but
    // not the digit 6.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  return true;
}

// A non-negative number up to `max`.
bool ReadUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value) {
  bool negative = false;
  // ReadNumber writes straight into `value`, which may therefore have changed even when this
  // returns false. Any minus sign is refused, even in "-0".
  return ReadNumber(text, value, negative) && !negative && value <= max;
}

// Any 64-bit pattern: negative numbers wrap to two's complement, as a
// WPARAM or LPARAM holds them.
bool ReadBits64(const std::string& text, std::uint64_t& bits) {
  std::uint64_t magnitude = 0;
  bool negative = false;
  if (!ReadNumber(text, magnitude, negative)) return false;
  // Subtracting from unsigned zero wraps by definition: "-1" becomes 0xFFFFFFFFFFFFFFFF.
  bits = negative ? 0 - magnitude : magnitude;
  return true;
}

bool ReadInt32(const std::string& text, std::int32_t& value) {
  std::uint64_t magnitude = 0;
  bool negative = false;
  if (!ReadNumber(text, magnitude, negative)) return false;
  // The negative range reaches one further: -2147483648 is accepted, 2147483648 is not. The
  // negation below is done in 64 bits, where 0x80000000 still fits.
  const std::uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
  if (magnitude > limit) return false;
  value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                             : static_cast<std::int64_t>(magnitude));
  return true;
}

bool ReadMessage(const std::string& text, MessageSpec& message) {
  // "@NAME" selects a registered window message, which ResolveMessage looks up when the command
  // runs. A lone "@" falls through to the number reader and fails there.
  if (text.size() > 1 && text[0] == '@') {
    message.registeredName = text.substr(1);
    return true;
  }
  std::uint64_t number = 0;
  if (!ReadUnsigned(text, 0xFFFFFFFFull, number)) return false;
  message.number = static_cast<std::uint32_t>(number);
  return true;
}

bool ReadHexBytes(const std::string& text, std::vector<std::uint8_t>& bytes) {
  // Each byte needs exactly two digits, without separators: "0aFF" gives 10 and 255, "0aF" is
  // refused.
  if (text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    std::uint64_t byte = 0;
    // With the prefix added, the number reader accepts only hexadecimal digits, so a pair such as
    // "-1" fails. Pairs read before a bad one stay in `bytes`.
    if (!ReadUnsigned("0x" + text.substr(i, 2), 0xFF, byte)) return false;
    bytes.push_back(static_cast<std::uint8_t>(byte));
  }
  return true;
}

// Reads the arguments of one command (the command name is already read).
// Returns an error text, empty on success.
std::string ReadArguments(const std::string& name, const std::string& line, std::size_t position,
                          ScriptCommand& command) {
  using Kind = ScriptCommand::Kind;
  std::vector<std::string> words;
  std::size_t after = position;
  for (std::string word = NextToken(line, after); !word.empty(); word = NextToken(line, after)) {
    words.push_back(word);
  }
  auto expectWords = [&words](std::size_t count) { return words.size() == count; };

  if (name == "invoke") {
    command.kind = Kind::kInvoke;
    command.channel = NextToken(line, position);
    command.method = NextToken(line, position);
    if (command.method.empty()) return "invoke needs CHANNEL METHOD [JSON]";
    std::string error;
    std::optional<AppValue> argument = ParseJson(Rest(line, position), error);
    if (!argument) return "invalid JSON: " + error;
    command.argument = std::move(*argument);
    return "";
  }
  if (name == "send") {
    command.kind = Kind::kSend;
    if (words.empty() || words.size() > 2) return "send needs CHANNEL [HEX]";
    command.channel = words[0];
    if (words.size() == 2 && !ReadHexBytes(words[1], command.bytes)) return "invalid hex bytes";
    return "";
  }
  if (name == "post" || name == "sendmsg") {
    command.kind = name == "post" ? Kind::kPost : Kind::kSendMessage;
    std::uint64_t lparamBits = 0;
    if (!expectWords(3) || !ReadMessage(words[0], command.message) ||
        !ReadBits64(words[1], command.wparam) || !ReadBits64(words[2], lparamBits)) {
      return name + " needs MSG WPARAM LPARAM";
    }
    command.lparam = static_cast<std::int64_t>(lparamBits);
    return "";
  }
  if (name == "dpichanged") {
    command.kind = Kind::kDpiChanged;
    std::uint64_t dpi = 0;
    if (!expectWords(5) || !ReadUnsigned(words[0], 0xFFFF, dpi)) return "dpichanged needs DPI LEFT TOP RIGHT BOTTOM";
    command.dpi = static_cast<std::uint32_t>(dpi);
    for (int i = 0; i < 4; ++i) {
      if (!ReadInt32(words[static_cast<std::size_t>(i) + 1], command.rect[i])) return "invalid rectangle";
    }
    return "";
  }
  if (name == "snapshot" || name == "shell-restart" || name == "close" || name == "crash" || name == "throw" ||
      name == "abort") {
    command.kind = name == "snapshot" ? Kind::kSnapshot
                   : name == "close"  ? Kind::kClose
                   : name == "crash"  ? Kind::kCrash
                   : name == "throw"  ? Kind::kThrow
                   : name == "abort"  ? Kind::kAbort
                                      : Kind::kShellRestart;
    return expectWords(0) ? "" : name + " takes no arguments";
  }
  if (name == "overflow" || name == "crash-thread" || name == "crash-heap-locked" || name == "fastfail") {
    command.kind = name == "overflow"       ? Kind::kOverflow
                   : name == "crash-thread" ? Kind::kCrashThread
                   : name == "fastfail"     ? Kind::kFastFail
                                            : Kind::kCrashHeapLocked;
    return expectWords(0) ? "" : name + " takes no arguments";
  }
  if (name == "exit") {
    command.kind = Kind::kExit;
    std::uint64_t code = 0;
    if (!expectWords(1) || !ReadUnsigned(words[0], 0xFFFFFFFFull, code)) return "exit needs CODE";
    command.exitCode = static_cast<std::uint32_t>(code);
    return "";
  }
  if (name == "once") {
    command.kind = Kind::kOnce;
    // A plain name only: the file goes beside the transcript, nowhere else.
    if (!expectWords(1) || words[0].find_first_of("\\/:") != std::string::npos || words[0] == "." ||
        words[0] == "..") {
      return "once needs a plain file NAME";
    }
    command.fileName = words[0];
    return "";
  }
  if (name == "follow") {
    command.kind = Kind::kFollow;
    // The rest of the line: a folder may hold blanks.
    command.fileName = Rest(line, position);
    return command.fileName.empty() ? "follow needs FILE" : "";
  }
  if (name == "sleep" || name == "block" || name == "watched") {
    command.kind = name == "sleep" ? Kind::kSleep : name == "block" ? Kind::kBlock : Kind::kWatched;
    std::uint64_t ms = 0;
    if (!expectWords(1) || !ReadUnsigned(words[0], 0xFFFFFFFFull, ms)) return name + " needs MS";
    command.milliseconds = static_cast<std::uint32_t>(ms);
    return "";
  }
  if (name == "chatter") {
    command.kind = Kind::kChatter;
    std::uint64_t count = 0;
    if (!expectWords(1) || !ReadUnsigned(words[0], 0xFFFFFFFFull, count)) return "chatter needs BYTES";
    command.byteCount = static_cast<std::uint32_t>(count);
    return "";
  }
  if (name == "wait") {
    command.kind = Kind::kWait;
    std::uint64_t ms = 0;
    if (words.size() < 2 || words.size() > 3 || !ReadUnsigned(words.back(), 0xFFFFFFFFull, ms)) {
      return "wait needs TYPE [CHANNEL] MS";
    }
    command.lineType = words[0];
    if (words.size() == 3) command.channel = words[1];
    command.milliseconds = static_cast<std::uint32_t>(ms);
    return "";
  }
  if (name == "menu") {
    command.kind = Kind::kMenu;
    std::uint64_t item = 0;
    if (expectWords(1) && words[0] == "cancel") return "";
    if (!expectWords(1) || !ReadUnsigned(words[0], 0xFFFF, item) || item == 0) return "menu needs cancel or N (from 1)";
    command.menuItem = static_cast<int>(item);
    return "";
  }
  if (name == "handle") {
    command.kind = Kind::kHandle;
    std::uint64_t resultBits = 0;
    if (!expectWords(2) || !ReadMessage(words[0], command.message) || !ReadBits64(words[1], resultBits)) {
      return "handle needs MSG RESULT";
    }
    command.lparam = static_cast<std::int64_t>(resultBits);
    return "";
  }
  return "unknown command \"" + name + "\"";
}

}  // namespace

std::vector<ScriptCommand> ParseScript(const std::string& script) {
  std::vector<ScriptCommand> commands;
  int lineNumber = 0;
  // An editor may have saved the script with a UTF-8 byte order mark.
  std::size_t start = script.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < script.size()) {
    std::size_t end = script.find('\n', start);
    // The last line may lack a line end. `start` then becomes one past the script's size, which
    // ends the loop.
    if (end == std::string::npos) end = script.size();
    const std::string line = script.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so the number matches what an editor
    // shows.
    ++lineNumber;

    std::size_t position = 0;
    const std::string name = NextToken(line, position);
    // Only a '#' that begins the first token makes a comment; further along the line it is part of
    // an argument.
    if (name.empty() || name[0] == '#') continue;
    ScriptCommand command;
    command.line = lineNumber;
    command.error = ReadArguments(name, line, position, command);
    // ReadArguments may have set a kind and some fields before it failed. Overriding the kind
    // keeps a half-read command from passing for a valid one.
    if (!command.error.empty()) command.kind = ScriptCommand::Kind::kInvalid;
    commands.push_back(std::move(command));
  }
  return commands;
}

}  // namespace standin
