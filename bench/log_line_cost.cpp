// log_line_cost.exe OUTPUT.md [REPETITIONS]: what one line of the host's log
// costs, layer by layer, against a bare WriteFile of the same bytes to the
// same file. Writes a Markdown table to OUTPUT.md (scripts/bench appends it
// to bench/RESULTS.md); start it with standard error going to a file, as a
// harness starts the host, so that the runtime's own path is measured too.
//
// Each repetition times kLinesPerRepetition lines (kChecksPerRepetition of
// the costly check) of every layer in turn, starting with another layer each
// time, so that a busy machine slows all layers of a repetition alike; the
// table shows each layer's median time per line and the median of its
// per-repetition ratio to the bare WriteFile. The log's folder is a fresh one under the
// temporary folder (LOCALAPPDATA is pointed there before the log opens).
// Exit code 0 when the table was written, 1 when a layer could not be set
// up, 2 when OUTPUT.md could not be written.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "bench/stopwatch.h"
#include "host/common/append_to_file.h"
#include "host/common/unique_handle.h"
#include "host/diagnostics/handle_line_buffer.h"
#include "host/diagnostics/host_log.h"
#include "host/diagnostics/log_file.h"

namespace {

constexpr int kExitMeasured = 0;
constexpr int kExitSetupFailed = 1;
constexpr int kExitNotWritten = 2;
constexpr int kDefaultRepetitions = 10;
constexpr int kLinesPerRepetition = 1000;
// The file-ID check opens a file: milliseconds under Wine, so fewer of them.
constexpr int kChecksPerRepetition = 50;
// Long enough for a drain on a busy machine; a timeout shows as a slow row.
constexpr DWORD kDrainBoundMs = 10000;

// The line the window channel writes for an undecodable call, the commonest
// line of a chattering engine in the channel storm.
constexpr char kChannel[] = "app.tavolinix/window";
const std::string kLine = std::string("Unable to construct method call from message on channel ") + kChannel + "\n";

// One row of the table: a layer, how it is timed, and its samples.
struct Layer {
  const char* name;
  // How many lines (or checks) one run writes.
  int count;
  std::function<void()> run;
  std::vector<double> nsPerLine;
  std::vector<double> ratios;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Returns a folder named `name` under the temporary folder, made if needed.
std::wstring TempFolder(const wchar_t* name) {
  wchar_t base[MAX_PATH];
  (void)GetTempPathW(MAX_PATH, base);  // an empty base leaves a relative folder, still usable
  const std::wstring folder = std::wstring(base) + name + std::to_wstring(GetCurrentProcessId());
  (void)CreateDirectoryW(folder.c_str(), nullptr);  // exists already: fine
  return folder;
}

void WriteLines(HANDLE file) {
  for (int i = 0; i < kLinesPerRepetition; ++i) {
    DWORD written = 0;
    (void)WriteFile(file, kLine.data(), static_cast<DWORD>(kLine.size()), &written, nullptr);
  }
}

// Writes the line as the window channel does: pieces, then std::endl.
void StreamLines(std::ostream& stream) {
  for (int i = 0; i < kLinesPerRepetition; ++i) {
    stream << "Unable to construct method call from message on channel " << kChannel << std::endl;
  }
}

std::string Row(const char* name, double nsPerLine, double ratio) {
  char row[256];
  (void)std::snprintf(row, sizeof row, "| %s | %.0f | %.2f |\n", name, nsPerLine, ratio);
  return row;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return kExitSetupFailed;
  const int repetitions = argc >= 3 ? std::max(1, _wtoi(argv[2])) : kDefaultRepetitions;
  // The host's log opens in LOCALAPPDATA\Tavolinix\logs; tavolinix.log there
  // is the file every layer writes to. It grows past the rotation size, but
  // only KeepOutputBounded would rotate it, and nothing here calls that.
  const std::wstring localAppData = TempFolder(L"tavolinix-log-cost-");
  if (!SetEnvironmentVariableW(L"LOCALAPPDATA", localAppData.c_str())) return kExitSetupFailed;

  // The runtime's own path is measured first, before the log takes the
  // standard streams over.
  std::vector<double> runtimeNs;
  for (int repetition = 0; repetition < repetitions; ++repetition) {
    const bench::Stopwatch watch;
    StreamLines(std::cerr);
    runtimeNs.push_back(watch.ElapsedMilliseconds() * 1e6 / kLinesPerRepetition);
  }

  static tavolinix::HostLog log;  // lives on after wmain, as the host's does
  // As the running instance opens it: the standard handles get the pipe
  // (the engine stand-in beside this program takes the resync).
  log.Open(/*engineRuns=*/true, "log_line_cost: start");
  if (!log.IsOpen()) return kExitSetupFailed;
  const tavolinix::LogFile& logFile = log.File();
  const HANDLE file = logFile.Handle();
  // The log's pipe: the standard handles point at it now.
  const HANDLE standardOutput = GetStdHandle(STD_ERROR_HANDLE);

  std::mutex lock;
  tavolinix::HandleLineBuffer untargeted;
  std::ostream untargetedStream(&untargeted);
  tavolinix::HandleLineBuffer targeted;
  if (!targeted.Target(file)) return kExitSetupFailed;
  std::ostream targetedStream(&targeted);
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return kExitSetupFailed;
  }
  const tavolinix::UniqueKernelHandle duplicateOwner(duplicate);
  // The checks look at a file of their own, which stays small.
  tavolinix::LogFile checked;
  if (!checked.Open(TempFolder(L"tavolinix-log-checks-"), "log_line_cost: checked")) return kExitSetupFailed;

  std::vector<Layer> layers = {
      {"bare `WriteFile` of the line's bytes to the log's file", kLinesPerRepetition, [file] { WriteLines(file); },
       {}, {}},
      {"bare `WriteFile` through a duplicate of the file's handle", kLinesPerRepetition,
       [duplicate] { WriteLines(duplicate); }, {}, {}},
      {"`std::cerr << ... << std::endl` with the log open (line buffer, lock, one write): the host's log line",
       kLinesPerRepetition, [] { StreamLines(std::cerr); }, {}, {}},
      {"of which: the lock alone (`std::mutex`)", kLinesPerRepetition,
       [&lock] {
         for (int i = 0; i < kLinesPerRepetition; ++i) {
           const std::lock_guard<std::mutex> held(lock);
         }
       },
       {}, {}},
      {"of which: line buffer and lock, no write", kLinesPerRepetition,
       [&untargetedStream] { StreamLines(untargetedStream); }, {}, {}},
      {"line buffer, lock and write on a buffer of its own", kLinesPerRepetition,
       [&targetedStream] { StreamLines(targetedStream); }, {}, {}},
      {"`WriteFile` into the standard handles' pipe (what the engine's output costs its writer)",
       kLinesPerRepetition, [standardOutput] { WriteLines(standardOutput); }, {}, {}},
      {"the same, until the drain has written it to the file", kLinesPerRepetition,
       [standardOutput] {
         WriteLines(standardOutput);
         (void)log.FlushStandardOutput(kDrainBoundMs);
       },
       {}, {}},
      {"`LogFile::Record` (a host record: timestamp, process id, one write)", kLinesPerRepetition,
       [&logFile] {
         for (int i = 0; i < kLinesPerRepetition; ++i) (void)logFile.Record("Unable to construct method call");
       },
       {}, {}},
      {"rotation check (`GetFileSizeEx`), per check", kLinesPerRepetition,
       [&checked] {
         for (int i = 0; i < kLinesPerRepetition; ++i) (void)checked.RotateIfFull();
       },
       {}, {}},
      {"file-ID check (open tavolinix.log, compare file IDs), per check", kChecksPerRepetition,
       [&checked] {
         for (int i = 0; i < kChecksPerRepetition; ++i) (void)checked.FollowIfMoved();
       },
       {}, {}},
  };

  for (int repetition = 0; repetition < repetitions; ++repetition) {
    // Each repetition starts with another layer, so that no layer always
    // runs first (on a cold cache) or right after the costly drain.
    std::vector<double> ns(layers.size());
    for (std::size_t step = 0; step < layers.size(); ++step) {
      const std::size_t index = (step + static_cast<std::size_t>(repetition)) % layers.size();
      const bench::Stopwatch watch;
      layers[index].run();
      ns[index] = watch.ElapsedMilliseconds() * 1e6 / layers[index].count;
    }
    for (std::size_t index = 0; index < layers.size(); ++index) {
      layers[index].nsPerLine.push_back(ns[index]);
      layers[index].ratios.push_back(ns[index] / ns.front());
    }
  }

  // The figure that matters, line by line: a bare write and a host log
  // line in turn, each timed on its own, so that a burst of load on this
  // shared machine spoils a few samples of both rather than one layer's run.
  std::vector<double> pairedBareNs;
  std::vector<double> pairedLineNs;
  for (int line = 0; line < repetitions * kLinesPerRepetition; ++line) {
    DWORD written = 0;
    const bench::Stopwatch bare;
    (void)WriteFile(file, kLine.data(), static_cast<DWORD>(kLine.size()), &written, nullptr);
    pairedBareNs.push_back(bare.ElapsedMilliseconds() * 1e6);
    const bench::Stopwatch logged;
    std::cerr << "Unable to construct method call from message on channel " << kChannel << std::endl;
    pairedLineNs.push_back(logged.ElapsedMilliseconds() * 1e6);
  }

  const double bareNs = Median(pairedBareNs);
  const double lineNs = Median(pairedLineNs);
  std::string table = "One host log line against a bare `WriteFile` of its bytes to the same file, line by line "
                      "(log_line_cost.exe: " + std::to_string(pairedBareNs.size()) +
                      " pairs, each line timed on its own; medians):\n\n"
                      "| line by line | ns per line | × bare `WriteFile` |\n| --- | ---: | ---: |\n" +
                      Row("bare `WriteFile`", bareNs, 1.0) +
                      Row("`std::cerr << ... << std::endl` with the log open: the host's log line", lineNs,
                          lineNs / bareNs) +
                      "\n";
  table += "One log line, layer by layer (" + std::to_string(repetitions) + " repetitions of " +
           std::to_string(kLinesPerRepetition) + " lines of " + std::to_string(kLine.size()) +
           " bytes per layer; medians):\n\n| layer | ns per line | × bare `WriteFile` |\n| --- | ---: | ---: |\n";
  for (const Layer& layer : layers) table += Row(layer.name, Median(layer.nsPerLine), Median(layer.ratios));
  // Measured before the others, so its ratio is one of medians.
  table += Row("`std::cerr` without a log, standard error a file (the runtime's own path)", Median(runtimeNs),
               Median(runtimeNs) / Median(layers.front().nsPerLine));
  return tavolinix::AppendToFile(argv[1], table) ? kExitMeasured : kExitNotWritten;
}
