// What the bench programs report to the launcher that started them: one JSON
// object a line, appended to the file that TAVOLINIX_BENCH_RESULT names, with
// times on the same clock as the engine stand-in's `epochMs`.
#ifndef TAVOLINIX_BENCH_RESULT_LINE_H_
#define TAVOLINIX_BENCH_RESULT_LINE_H_

#include <cstdint>
#include <string>

namespace bench {

// Returns the system clock in milliseconds since 1970, sub-millisecond
// resolution, read the way the stand-in reads it for `epochMs`.
double EpochMilliseconds();

// Builds one result line: members added in order, written once.
class ResultLine {
 public:
  ResultLine& AddNumber(const char* name, double value);
  ResultLine& AddInteger(const char* name, std::uint64_t value);
  ResultLine& AddString(const char* name, const std::string& ascii);
  // Adds `pagefileBytes` and `peakPagefileBytes` of this process now. On
  // failure both are 0, which no running process uses: the memory figure then
  // shows the failure instead of a plausible number.
  ResultLine& AddProcessMemory();

  // Appends the line to the result file. Returns false when no file is named
  // or it cannot be written: the launcher then has no figure from this run.
  bool Write() const;

 private:
  ResultLine& AddRaw(const char* name, const std::string& json);

  std::string members_;
};

}  // namespace bench

#endif  // TAVOLINIX_BENCH_RESULT_LINE_H_
