/*
 * Appends the watchdog's lines to the log it shares with the instances, and turns exit codes and
 * wide strings into text for them. A line is built from scratch on each call: folder, file, UTC
 * time, this process's id, then one write. Without a folder or an open file the call returns and
 * the caller is not told.
 */
#include "watchdog/watchdog_log.h"

#include <cstdio>

#include "host/common/crash_codes.h"
#include "host/common/diagnostics_folders.h"
#include "host/common/log_line.h"
#include "host/common/unique_handle.h"

namespace tavolinix {

void RecordWatchdogLine(const std::string& text) {
  const std::wstring folder = LogFolderPath();
  if (folder.empty()) return;
  // FILE_APPEND_DATA only: the line lands at the end as one piece whichever
  // process writes beside it. Every sharing is allowed, so that an instance
  // may rotate the file at any moment.
  const UniqueKernelHandle file(NullIfInvalid(CreateFileW((folder + L"\\tavolinix.log").c_str(), FILE_APPEND_DATA,
                                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file) return;
  SYSTEMTIME now;
  GetSystemTime(&now);
  const LogTime time{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
  const std::string record = "watchdog: " + text;
  // The 64 extra bytes leave room for what FormatLogLine puts around the record; only the length
  // it returns is written, not the whole buffer.
  std::string line(record.size() + 64, '\0');
  const std::size_t length = FormatLogLine(line.data(), line.size(), time, GetCurrentProcessId(), record.c_str());
  DWORD written = 0;
  (void)WriteFile(file.Get(), line.data(), static_cast<DWORD>(length), &written, nullptr);  // lost otherwise
}

std::wstring LogFolderPath() { return DiagnosticsFolder(L"logs"); }
std::wstring CrashFolderPath() { return DiagnosticsFolder(L"crashes"); }

std::string DescribeCode(DWORD code) {
  char text[160];
  const char* name = NameOfCode(code);
  // A known name wins at any value; without one, 0xC0000000 is the border: that code prints in
  // hex, while 0xBFFFFFFF becomes "exit code 3221225471".
  if (name != nullptr) {
    (void)std::snprintf(text, sizeof text, "0x%08lX %s", static_cast<unsigned long>(code), name);
  } else if (code >= 0xC0000000UL) {
    (void)std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  } else {
    (void)std::snprintf(text, sizeof text, "exit code %lu", static_cast<unsigned long>(code));
  }
  return text;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  // This first call only measures. The explicit length keeps a terminator out of the count, and a
  // failure gives 0 and so an empty result.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    (void)WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                              nullptr);
  }
  return utf8;
}

}  // namespace tavolinix
