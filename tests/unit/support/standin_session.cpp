#include "tests/unit/support/standin_session.h"

#include <windows.h>

#include <atomic>
#include <fstream>

namespace testing_support {
namespace {

// A path in the temporary folder that no other test (or process) uses.
std::string UniqueTempPath(const char* kind) {
  // The process id separates processes, the counter separates calls within one: process 812 gets
  // tavolinix_test_812_0.jsonl, then tavolinix_test_812_1.script.
  static std::atomic<int> counter{0};
  char folder[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  // GetTempPathA returns 0 on failure and the needed size when the buffer is too small; both fall
  // back to the current folder.
  const std::string base = (length > 0 && length < MAX_PATH) ? std::string(folder, length) : ".\\";
  return base + "tavolinix_test_" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(counter++) + "." + kind;
}

}  // namespace

StandinSession::StandinSession(const std::string& script)
    : transcriptPath_(UniqueTempPath("jsonl")) {
  (void)SetEnvironmentVariableA("TAVOLINIX_STANDIN_TRANSCRIPT", transcriptPath_.c_str());
  // Clearing the variable keeps an inherited script away from this test's engine.
  if (script.empty()) {
    (void)SetEnvironmentVariableA("TAVOLINIX_STANDIN_SCRIPT", nullptr);
    return;
  }
  scriptPath_ = UniqueTempPath("script");
  // The stream closes when the constructor returns, so the script is written out before an engine
  // made afterwards reads it.
  std::ofstream file(scriptPath_, std::ios::binary);
  file << script;
  (void)SetEnvironmentVariableA("TAVOLINIX_STANDIN_SCRIPT", scriptPath_.c_str());
}

StandinSession::~StandinSession() {
  (void)SetEnvironmentVariableA("TAVOLINIX_STANDIN_TRANSCRIPT", nullptr);
  (void)SetEnvironmentVariableA("TAVOLINIX_STANDIN_SCRIPT", nullptr);
  // Leftover files in the temporary folder would be harmless.
  (void)DeleteFileA(transcriptPath_.c_str());
  if (!scriptPath_.empty()) (void)DeleteFileA(scriptPath_.c_str());
}

std::vector<std::string> StandinSession::AllLines() const {
  std::vector<std::string> lines;
  std::ifstream transcript(transcriptPath_, std::ios::binary);
  for (std::string line; std::getline(transcript, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> StandinSession::Lines(const std::string& type) const {
  std::vector<std::string> lines;
  for (const std::string& line : AllLines()) {
    if (IsOfType(line, type)) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> StandinSession::LinesOf(const std::string& type,
                                                 const std::vector<std::string>& fragments) const {
  std::vector<std::string> matching;
  for (const std::string& line : Lines(type)) {
    bool matches = true;
    for (const std::string& fragment : fragments) {
      matches = matches && line.find(fragment) != std::string::npos;
    }
    if (matches) matching.push_back(line);
  }
  return matching;
}

bool StandinSession::WaitForLine(const std::string& type) const {
  return PumpUntil([&] { return !Lines(type).empty(); });
}

// The closing quote in the pattern keeps type "key" from matching "keyboard".
bool IsOfType(const std::string& line, const std::string& type) {
  return line.find("\"t\":\"" + type + "\"") != std::string::npos;
}

// The key includes the value's opening quote, so a field holding a number or an array also gives
// "<missing>".
std::string StringField(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  size_t at = line.find(key);
  if (at == std::string::npos) return "<missing>";
  std::string text;
  for (at += key.size(); at < line.size() && line[at] != '"'; ++at) {
    // The names and hex texts the tests read carry no escapes beyond these.
    if (line[at] == '\\' && at + 1 < line.size()) ++at;
    text += line[at];
  }
  return text;
}

// In {"t":"x","a":[1,{"b":2}],"ok":true}, "a" gives [1,{"b":2}] and "ok" gives true.
std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const std::size_t start = line.find(key);
  if (start == std::string::npos) return "<absent>";
  std::size_t end = start + key.size();
  int depth = 0;
  bool inString = false;
  for (; end < line.size(); ++end) {
    const char c = line[end];
    if (inString) {
      if (c == '\\') {
        // Steps over the escaped character, so \" does not end the string.
        ++end;
      } else if (c == '"') {
        inString = false;
        if (depth == 0) {
          ++end;
          break;
        }
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      // This bracket closes the object around the field, so it ends a bare value without being
      // part of it.
      if (depth == 0) break;
      if (--depth == 0) {
        ++end;
        break;
      }
    } else if (c == ',' && depth == 0) {
      break;
    }
  }
  return line.substr(start + key.size(), end - start - key.size());
}

// Input that ends the wait stays queued for the next call, after PumpUntil has tested its
// condition again.
void PumpMessagesFor(unsigned milliseconds) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    (void)TranslateMessage(&message);
    (void)DispatchMessageW(&message);
  }
  (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
}

unsigned long long NowMs() { return GetTickCount64(); }

}  // namespace testing_support
