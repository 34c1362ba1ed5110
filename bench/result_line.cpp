#include "bench/result_line.h"

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <vector>

#include "host/common/append_to_file.h"

namespace bench {

namespace {

constexpr wchar_t kResultFileVariable[] = L"TAVOLINIX_BENCH_RESULT";

// Returns the value of the environment variable `name`, or an empty text.
std::wstring EnvironmentText(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::wstring();
  std::vector<wchar_t> buffer(size);
  const DWORD length = GetEnvironmentVariableW(name, buffer.data(), size);
  if (length == 0 || length >= size) return std::wstring();
  return std::wstring(buffer.data(), length);
}

}  // namespace

double EpochMilliseconds() {
  FILETIME now;
  GetSystemTimePreciseAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  // FILETIME counts 100 ns steps since 1601; the Unix epoch is 11644473600 s later.
  return static_cast<double>(ticks.QuadPart - 116444736000000000ULL) / 10000.0;
}

ResultLine& ResultLine::AddNumber(const char* name, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", value);
  return AddRaw(name, text);
}

ResultLine& ResultLine::AddInteger(const char* name, std::uint64_t value) {
  return AddRaw(name, std::to_string(value));
}

ResultLine& ResultLine::AddString(const char* name, const std::string& ascii) {
  // Only library file names pass through here: no character needs escaping.
  return AddRaw(name, "\"" + ascii + "\"");
}

ResultLine& ResultLine::AddProcessMemory() {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof(memory);
  (void)GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));  // 0s on failure
  return AddInteger("pagefileBytes", memory.PagefileUsage)
      .AddInteger("peakPagefileBytes", memory.PeakPagefileUsage);
}

ResultLine& ResultLine::AddRaw(const char* name, const std::string& json) {
  if (!members_.empty()) members_ += ",";
  members_ += "\"";
  members_ += name;
  members_ += "\":";
  members_ += json;
  return *this;
}

bool ResultLine::Write() const {
  const std::wstring path = EnvironmentText(kResultFileVariable);
  if (path.empty()) return false;
  // Appended: a launcher may collect the lines of several programs in one file.
  return tavolinix::AppendToFile(path, "{" + members_ + "}\n");
}

}  // namespace bench
