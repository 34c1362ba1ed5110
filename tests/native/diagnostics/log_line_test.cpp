#include "host/common/log_line.h"

#include <gtest/gtest.h>

#include <string>

namespace tavolinix {
namespace {

constexpr LogTime kTime{2026, 12, 16, 7, 5, 9, 23};

std::string Format(const char* text, std::size_t capacity = 256) {
  char buffer[256];
  const std::size_t length = FormatLogLine(buffer, capacity, kTime, 4242, text);
  EXPECT_EQ(buffer[length], '\0');
  return std::string(buffer, length);
}

TEST(LogLine, OneRecordIsOneLineWithTimeAndProcess) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"exit code 0", "2026-12-16T07:05:09.023Z [pid 4242] exit code 0\n"},
      {"", "2026-12-16T07:05:09.023Z [pid 4242] \n"},
      // Line ends and other control characters would split a record or hide
      // part of it: they become blanks.
      {"two\r\nlines\tand\x1b", "2026-12-16T07:05:09.023Z [pid 4242] two  lines and \n"},
      // UTF-8 passes unchanged.
      {"C:\\Kass\xc3\xa9\\Tavolinix.exe", "2026-12-16T07:05:09.023Z [pid 4242] C:\\Kass\xc3\xa9\\Tavolinix.exe\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.text), c.expected) << c.text;
}

TEST(LogLine, ACutRecordStillEndsTheLine) {
  EXPECT_EQ(Format("a long record", 24), "2026-12-16T07:05:09.02\n");  // 22 + line end + NUL
  EXPECT_EQ(Format("x", 2), "\n");
  EXPECT_EQ(Format("x", 1), "");
}

}  // namespace
}  // namespace tavolinix
