#include "tests/unit/standin/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "standins/engine/app_json.h"

namespace standin_test {

namespace {

// GetTempFileNameA with a unique number of 0 picks an unused name. The caller has to delete the
// file.
std::string NewTemporaryPath() {
  char folder[MAX_PATH];
  char path[MAX_PATH];
  (void)GetTempPathA(MAX_PATH, folder);
  (void)GetTempFileNameA(folder, "sti", 0, path);  // creates the empty file
  return path;
}

}  // namespace

// Keys are values of any type, so those that are not strings are skipped. The pointer refers into
// this Line and is valid only as long as it lives.
const standin::AppValue* Line::Find(const std::string& name) const {
  for (const auto& field : fields_) {
    const auto* key = std::get_if<std::string>(&field.first.data);
    if (key != nullptr && *key == name) return &field.second;
  }
  return nullptr;
}

std::string Line::Text(const std::string& name) const {
  const standin::AppValue* value = Find(name);
  const auto* text = value != nullptr ? std::get_if<std::string>(&value->data) : nullptr;
  return text != nullptr ? *text : std::string();
}

// Accepts both integer widths. A result of -1 can also be a real value, so use Has to tell the
// cases apart.
long long Line::Integer(const std::string& name) const {
  const standin::AppValue* value = Find(name);
  if (value == nullptr) return -1;
  if (const auto* small = std::get_if<std::int32_t>(&value->data)) return *small;
  if (const auto* large = std::get_if<std::int64_t>(&value->data)) return *large;
  return -1;
}

bool Line::Flag(const std::string& name) const {
  const standin::AppValue* value = Find(name);
  const auto* flag = value != nullptr ? std::get_if<bool>(&value->data) : nullptr;
  return flag != nullptr && *flag;
}

std::string Line::Json(const std::string& name) const {
  const standin::AppValue* value = Find(name);
  return value != nullptr ? standin::ToJson(*value) : std::string();
}

Transcript::Transcript() : path_(NewTemporaryPath()) {
  SetEnvironmentVariableA("TAVOLINIX_STANDIN_TRANSCRIPT", path_.c_str());
}

Transcript::~Transcript() {
  SetEnvironmentVariableA("TAVOLINIX_STANDIN_TRANSCRIPT", nullptr);
  (void)DeleteFileA(path_.c_str());
}

std::vector<Line> Transcript::Lines() const {
  std::vector<Line> lines;
  std::ifstream file(path_, std::ios::binary);
  std::string text;
  while (std::getline(file, text)) {
    std::string error;
    std::optional<standin::AppValue> parsed = standin::ParseJson(text, error);
    auto* fields = parsed ? std::get_if<standin::AppMap>(&parsed->data) : nullptr;
    // A bad line fails the test but does not stop the reading, so the remaining lines are still
    // returned.
    EXPECT_NE(fields, nullptr) << "not a JSON object: " << text << " " << error;
    if (fields != nullptr) lines.emplace_back(std::move(*fields));
  }
  return lines;
}

std::vector<Line> Transcript::OfType(const std::string& type) const {
  std::vector<Line> matching;
  for (Line& line : Lines()) {
    if (line.Type() == type) matching.push_back(std::move(line));
  }
  return matching;
}

ScriptFile::ScriptFile(const std::string& script) : path_(WriteTemporaryFile(script)) {
  SetEnvironmentVariableA("TAVOLINIX_STANDIN_SCRIPT", path_.c_str());
}

ScriptFile::~ScriptFile() {
  SetEnvironmentVariableA("TAVOLINIX_STANDIN_SCRIPT", nullptr);
  (void)DeleteFileA(path_.c_str());
}

// The condition is tested before the clock, so it can succeed even with a timeout of 0. A handler
// that blocks can overrun the deadline.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // Wake for a message or every 20 ms to look at the condition again.
    (void)MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    // Empties the queue, because MsgWaitForMultipleObjects does not wake for messages that an
    // earlier call already left there.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

std::string WriteTemporaryFile(const std::string& text) {
  const std::string path = NewTemporaryPath();
  // The temporary stream closes at the end of this statement, so the text is on file before the
  // path is handed out.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace standin_test
