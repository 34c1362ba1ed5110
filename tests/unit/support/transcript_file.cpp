#include "tests/unit/support/transcript_file.h"

#include <windows.h>

#include <fstream>

namespace testing_support {

namespace {

// The path depends on the process id and `name` alone, so two sessions with one name in one
// process share a file.
std::string TempFilePath(const std::string& name) {
  char folder[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  return std::string(folder, length) + "tavolinix_" + std::to_string(GetCurrentProcessId()) + "_" +
         name;
}

}  // namespace

// Deleting the file first keeps lines of an earlier session with the same name out of this one.
StandinSession::StandinSession(const std::string& name, const std::string& script)
    : transcriptPath_(TempFilePath(name + ".jsonl")) {
  (void)DeleteFileA(transcriptPath_.c_str());
  (void)SetEnvironmentVariableA("TAVOLINIX_STANDIN_TRANSCRIPT", transcriptPath_.c_str());
  if (!script.empty()) {
    scriptPath_ = TempFilePath(name + ".script");
    // The temporary stream closes at the end of this statement, so the script is complete before
    // the variable names it.
    std::ofstream(scriptPath_, std::ios::binary) << script;
    (void)SetEnvironmentVariableA("TAVOLINIX_STANDIN_SCRIPT", scriptPath_.c_str());
  }
}

StandinSession::~StandinSession() {
  (void)SetEnvironmentVariableA("TAVOLINIX_STANDIN_TRANSCRIPT", nullptr);
  (void)SetEnvironmentVariableA("TAVOLINIX_STANDIN_SCRIPT", nullptr);
  (void)DeleteFileA(transcriptPath_.c_str());
  if (!scriptPath_.empty()) (void)DeleteFileA(scriptPath_.c_str());
}

std::vector<std::string> StandinSession::Lines() const {
  std::vector<std::string> lines;
  std::ifstream file(transcriptPath_, std::ios::binary);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> StandinSession::LinesOf(const std::string& type,
                                                 const std::vector<std::string>& fragments) const {
  std::vector<std::string> matching;
  const std::string typeField = "\"t\":\"" + type + "\"";
  for (const std::string& line : Lines()) {
    // An empty `fragments` leaves the type as the sole test.
    bool matches = line.find(typeField) != std::string::npos;
    for (const std::string& fragment : fragments) {
      matches = matches && line.find(fragment) != std::string::npos;
    }
    if (matches) matching.push_back(line);
  }
  return matching;
}

bool PumpMessagesUntil(const std::function<bool()>& done, unsigned timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  // The condition is tested before the clock, so one that already holds succeeds even with a
  // timeout of 0.
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // Wake for any message, or re-check at least every 20 ms (the stand-in
    // writes the transcript from its own timers).
    (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    // Emptied completely, because the wait above wakes for new input and may sleep its full 20 ms
    // over messages already seen.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      (void)TranslateMessage(&message);
      (void)DispatchMessageW(&message);
    }
  }
  return true;
}

}  // namespace testing_support
