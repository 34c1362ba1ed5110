// The watchdog's lines in the host's log, tavolinix.log in
// %LOCALAPPDATA%\Tavolinix\logs, in the host's form, each starting
// "watchdog: ".
#ifndef TAVOLINIX_WATCHDOG_WATCHDOG_LOG_H_
#define TAVOLINIX_WATCHDOG_WATCHDOG_LOG_H_

#include <windows.h>

#include <string>

namespace tavolinix {

// Appends one line. The file is opened for each line and closed again: the
// instances rotate it, and a line now and then costs nothing. A log that
// cannot be written loses the line.
void RecordWatchdogLine(const std::string& text);

// Returns the log's and the dumps' folders as a reader finds them.
std::wstring LogFolderPath();
std::wstring CrashFolderPath();

// Returns "0xC0000005 access violation", "exit code 7" and the like.
std::string DescribeCode(DWORD code);
// Returns UTF-8 for a path.
std::string Utf8(const std::wstring& text);

}  // namespace tavolinix

#endif  // TAVOLINIX_WATCHDOG_WATCHDOG_LOG_H_
