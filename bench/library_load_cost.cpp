// library_load_cost.exe LIBRARY...: what loading each library costs this
// process, for telling apart where a launch spends its time (the host's
// launch pays for the same libraries before its entry runs).
//
// Loads the libraries in the order given, then frees them in reverse. Appends
// to the result file (TAVOLINIX_BENCH_RESULT) one line per library, `library`
// and `loadMs` (LoadLibraryW, including its dependencies not loaded yet and
// their initialisation), then one line with `freeMs` (all FreeLibrary calls:
// detach and unmapping, as at process exit).
// Exit code 0 when every library loaded and every line was written, 1 when a
// library failed to load, 2 when a line could not be written.
#include <windows.h>

#include <string>
#include <vector>

#include "bench/result_line.h"
#include "bench/stopwatch.h"
#include "host/common/unique_handle.h"

namespace {

constexpr int kExitMeasured = 0;
constexpr int kExitLoadFailed = 1;
constexpr int kExitNotRecorded = 2;

// Returns the ASCII text of a library file name (they are all ASCII).
std::string AsciiName(const wchar_t* name) {
  std::string ascii;
  for (; *name != L'\0'; ++name) ascii += static_cast<char>(*name < 0x80 ? *name : '?');
  return ascii;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<tavolinix::UniqueModule> loaded;
  for (int i = 1; i < argc; ++i) {
    const bench::Stopwatch load;
    tavolinix::UniqueModule module(LoadLibraryW(argv[i]));
    const double loadMs = load.ElapsedMilliseconds();
    if (!module) return kExitLoadFailed;
    loaded.push_back(std::move(module));
    if (!bench::ResultLine().AddString("library", AsciiName(argv[i])).AddNumber("loadMs", loadMs).Write()) {
      return kExitNotRecorded;
    }
  }
  const bench::Stopwatch release;
  while (!loaded.empty()) loaded.pop_back();
  const double freeMs = release.ElapsedMilliseconds();
  return bench::ResultLine().AddNumber("freeMs", freeMs).Write() ? kExitMeasured : kExitNotRecorded;
}
