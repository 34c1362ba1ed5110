#include "standins/engine/transcript.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "host/common/append_to_file.h"

namespace standin {

namespace {

// Counter frequency and the count when the library was loaded: `ms` is
// measured from there with sub-microsecond resolution.
struct Clock {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER loaded{};
  Clock() {
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&loaded);
  }
  double MillisecondsSinceLoad() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - loaded.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
  }
};

const Clock& LoadClock() {
  static const Clock clock;
  return clock;
}
// Start the clock when the library loads, not on the first line.
const Clock& kLoadClockAtStart = LoadClock();

double EpochMilliseconds() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  // FILETIME counts 100 ns steps since 1601; the Unix epoch is 11644473600 s later.
  return static_cast<double>(ticks.QuadPart - 116444736000000000ULL) / 10000.0;
}

// How many lines of each type, and of each type on each channel, were
// written, for `wait`. Counts rather than a list of lines, so that a run of
// any length keeps the stand-in's memory flat (storm tests measure the
// host's). Lines are written on the window thread, but the interface allows
// some calls from any thread: guarded.
std::mutex writtenMutex;
std::map<std::string, std::uint64_t> writtenOfType;
std::map<std::pair<std::string, std::string>, std::uint64_t> writtenOfTypeOnChannel;

// Returns the transcript's path (TAVOLINIX_STANDIN_TRANSCRIPT), or an empty
// text when no transcript is asked for.
std::wstring TranscriptPath() {
  wchar_t buffer[1024];
  const DWORD capacity = sizeof buffer / sizeof buffer[0];
  const DWORD length = GetEnvironmentVariableW(L"TAVOLINIX_STANDIN_TRANSCRIPT", buffer, capacity);
  if (length == 0 || length >= capacity) return std::wstring();
  return std::wstring(buffer, length);
}

void RememberLine(const std::string& type, const std::string& channel) {
  std::lock_guard<std::mutex> guard(writtenMutex);
  ++writtenOfType[type];
  if (!channel.empty()) ++writtenOfTypeOnChannel[{type, channel}];
}

}  // namespace

TranscriptLine::TranscriptLine(const char* type) : type_(type) { body_ = "\"t\":" + JsonString(type); }

TranscriptLine& TranscriptLine::AddString(const char* name, const std::string& utf8) {
  if (std::strcmp(name, "channel") == 0) channel_ = utf8;
  return AddRaw(name, JsonString(utf8));
}

TranscriptLine& TranscriptLine::AddNull(const char* name) { return AddRaw(name, "null"); }

TranscriptLine& TranscriptLine::AddBool(const char* name, bool value) {
  return AddRaw(name, value ? "true" : "false");
}

TranscriptLine& TranscriptLine::AddInt(const char* name, std::int64_t value) {
  return AddRaw(name, std::to_string(value));
}

TranscriptLine& TranscriptLine::AddStringList(const char* name,
                                              const std::vector<std::string>& utf8) {
  std::string list = "[";
  for (const std::string& text : utf8) {
    if (list.size() > 1) list += ",";
    list += JsonString(text);
  }
  return AddRaw(name, list + "]");
}

TranscriptLine& TranscriptLine::AddRaw(const char* name, const std::string& json) {
  body_ += ",";
  body_ += JsonString(name);
  body_ += ":";
  body_ += json;
  return *this;
}

void TranscriptLine::Write() {
  RememberLine(type_, channel_);
  const std::wstring path = TranscriptPath();
  if (path.empty()) return;
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "{\"pid\":%lu,\"ms\":%.4f,\"epochMs\":%.3f,",
                GetCurrentProcessId(), kLoadClockAtStart.MillisecondsSinceLoad(),
                EpochMilliseconds());
  const std::string line = stamp + body_ + "}\n";
  // Several instances may share one transcript: each line is appended whole
  // at the current end of the file. A line that cannot be written is lost;
  // the tests that read the transcript then fail on the missing line.
  (void)tavolinix::AppendToFile(path, line);
}

std::string EnvironmentText(const char* name) {
  char buffer[1024];
  const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return std::string();
  return std::string(buffer, length);
}

std::uint64_t LinesWrittenOf(const std::string& type, const std::string& channel) {
  std::lock_guard<std::mutex> guard(writtenMutex);
  if (channel.empty()) {
    const auto found = writtenOfType.find(type);
    return found == writtenOfType.end() ? 0 : found->second;
  }
  const auto found = writtenOfTypeOnChannel.find({type, channel});
  return found == writtenOfTypeOnChannel.end() ? 0 : found->second;
}

std::string Utf8FromWide(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string utf8(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], size, nullptr, nullptr) != size) {
    return std::string();
  }
  utf8.resize(static_cast<size_t>(size) - 1);  // the terminator
  return utf8;
}

std::wstring WideFromUtf8(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int length = static_cast<int>(utf8.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(size), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &wide[0], size) != size) return std::wstring();
  return wide;
}

}  // namespace standin
