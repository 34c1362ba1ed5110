/*
 * Formats one log record into the caller's buffer without using the heap: the parts are appended
 * in output order through Char, which drops what no longer fits, so a long record loses its tail
 * but keeps its line end.
 */
#include "host/diagnostics/log_line.h"

namespace tavolinix {

namespace {

// Appends to a fixed buffer, always leaving room for "\n" and the NUL.
class LineBuilder {
 public:
  LineBuilder(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void Char(char c) {
    // With a capacity of 8 the text stops at length 6, leaving indexes 6 and 7 for Finish.
    if (length_ + 2 < capacity_) buffer_[length_++] = c;
  }
  void Text(const char* text) {
    // Control characters become spaces, so a record stays one line; the cast keeps bytes from 0x80
    // up, negative in a signed char, out of that test.
    for (; *text != '\0'; ++text) Char(static_cast<unsigned char>(*text) < 0x20 ? ' ' : *text);
  }
  // Appends `value` in decimal with at least `width` digits.
  void Number(std::uint32_t value, int width) {
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && count < 10);
    // The digits were gathered lowest first: 7 at width 3 gets two zeros here, then its digit.
    for (int pad = count; pad < width; ++pad) Char('0');
    while (count > 0) Char(digits[--count]);
  }
  std::size_t Finish() {
    if (capacity_ == 0) return 0;
    // A one-byte buffer holds just the NUL, which the returned length never counts.
    if (capacity_ >= 2) buffer_[length_++] = '\n';
    buffer_[length_] = '\0';
    return length_;
  }

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t length_ = 0;
};

}  // namespace

std::size_t FormatLogLine(char* buffer, std::size_t capacity, const LogTime& time,
                          std::uint32_t processId, const char* text) {
  LineBuilder line(buffer, capacity);
  line.Number(static_cast<std::uint32_t>(time.year), 4);
  line.Char('-');
  line.Number(static_cast<std::uint32_t>(time.month), 2);
  line.Char('-');
  line.Number(static_cast<std::uint32_t>(time.day), 2);
  line.Char('T');
  line.Number(static_cast<std::uint32_t>(time.hour), 2);
  line.Char(':');
  line.Number(static_cast<std::uint32_t>(time.minute), 2);
  line.Char(':');
  line.Number(static_cast<std::uint32_t>(time.second), 2);
  line.Char('.');
  line.Number(static_cast<std::uint32_t>(time.millisecond), 3);
  line.Text("Z [pid ");
  line.Number(processId, 1);
  line.Text("] ");
  line.Text(text);
  return line.Finish();
}

}  // namespace tavolinix
