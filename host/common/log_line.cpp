#include "host/common/log_line.h"

namespace tavolinix {

namespace {

// Appends to a fixed buffer, always leaving room for "\n" and the NUL.
class LineBuilder {
 public:
  LineBuilder(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

  void Char(char c) {
    if (length_ + 2 < capacity_) buffer_[length_++] = c;
  }
  void Text(const char* text) {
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
    for (int pad = count; pad < width; ++pad) Char('0');
    while (count > 0) Char(digits[--count]);
  }
  std::size_t Finish() {
    if (capacity_ == 0) return 0;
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
  // The timestamp's fields in order, each with its width and what follows it.
  const struct {
    int value;
    int width;
    const char* after;
  } timestamp[] = {{time.year, 4, "-"},  {time.month, 2, "-"},  {time.day, 2, "T"},
                   {time.hour, 2, ":"},  {time.minute, 2, ":"}, {time.second, 2, "."},
                   {time.millisecond, 3, "Z [pid "}};
  LineBuilder line(buffer, capacity);
  for (const auto& field : timestamp) {
    line.Number(static_cast<std::uint32_t>(field.value), field.width);
    line.Text(field.after);
  }
  line.Number(processId, 1);
  line.Text("] ");
  line.Text(text);
  return line.Finish();
}

}  // namespace tavolinix
