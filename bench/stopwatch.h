// Stopwatch: short intervals on the performance counter, in milliseconds.
#ifndef TAVOLINIX_BENCH_STOPWATCH_H_
#define TAVOLINIX_BENCH_STOPWATCH_H_

#include <windows.h>

namespace bench {

class Stopwatch {
 public:
  // Starts timing now.
  Stopwatch() {
    (void)QueryPerformanceFrequency(&frequency_);
    (void)QueryPerformanceCounter(&start_);
  }

  // Returns the milliseconds since construction.
  double ElapsedMilliseconds() const {
    LARGE_INTEGER now;
    (void)QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - start_.QuadPart) * 1000.0 /
           static_cast<double>(frequency_.QuadPart);
  }

 private:
  LARGE_INTEGER frequency_{};
  LARGE_INTEGER start_{};
};

}  // namespace bench

#endif  // TAVOLINIX_BENCH_STOPWATCH_H_
