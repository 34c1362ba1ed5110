// The form of one line of the host's log: a UTC timestamp, the process id and
// the text. Heap-free, so that the crash handler can use it too.
#ifndef TAVOLINIX_HOST_COMMON_LOG_LINE_H_
#define TAVOLINIX_HOST_COMMON_LOG_LINE_H_

#include <cstddef>
#include <cstdint>

namespace tavolinix {

// A moment as the log shows it.
struct LogTime {
  int year, month, day, hour, minute, second, millisecond;
};

// Writes "2026-12-16T07:05:09.123Z [pid 4242] TEXT\n" into `buffer` (text
// cut to fit), NUL-terminated; returns its length without the NUL. Control
// characters in `text` become spaces, so that one record stays one line.
std::size_t FormatLogLine(char* buffer, std::size_t capacity, const LogTime& time,
                          std::uint32_t processId, const char* text);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_LOG_LINE_H_
