// The running instance's log over many rotations, its own and another
// launch's: the standard handles keep one value, every output follows the
// current file, and the process's handles and the log's disk use stay flat.
// Its own executable: the log takes this process's outputs over for the
// test, and gives them back before the test reports.
#include "host/diagnostics/host_log.h"

#include <windows.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/common/unique_handle.h"
#include "host/diagnostics/log_file.h"
#include "tests/unit/diagnostics/temp_folder.h"

namespace tavolinix {
namespace {

constexpr int kRounds = 100;
// Every tenth rotation is another launch's.
constexpr int kOtherLaunchEvery = 10;
constexpr DWORD kFlushBoundMs = 30000;

// Returns how many handles this process has open, from the system's handle
// table. NOTE: GetProcessHandleCount reads 0 under Wine; the table is real.
std::size_t OpenHandleCount() {
  using QuerySystemInformation = LONG(NTAPI*)(ULONG, void*, ULONG, ULONG*);
  constexpr ULONG kSystemExtendedHandleInformation = 64;
  struct Entry {
    void* object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG attributes;
    ULONG reserved;
  };
  struct Table {
    ULONG_PTR count;
    ULONG_PTR reserved;
    Entry entries[1];
  };
  const auto query = reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return 0;
  std::vector<char> buffer(1 << 20);
  ULONG needed = 0;
  while (query(kSystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed) != 0) {
    if (buffer.size() >= (64u << 20)) return 0;
    buffer.resize(buffer.size() * 2);
  }
  const auto* table = reinterpret_cast<const Table*>(buffer.data());
  std::size_t count = 0;
  for (ULONG_PTR i = 0; i < table->count; ++i) count += table->entries[i].processId == GetCurrentProcessId() ? 1 : 0;
  return count;
}

// The process's outputs as they were before the test, given back after it:
// GoogleTest reports through them.
class SavedOutputs {
 public:
  SavedOutputs()
      : output(GetStdHandle(STD_OUTPUT_HANDLE)),
        error(GetStdHandle(STD_ERROR_HANDLE)),
        outputDescriptor(_dup(1)),
        errorDescriptor(_dup(2)),
        coutBuffer(std::cout.rdbuf()),
        cerrBuffer(std::cerr.rdbuf()),
        clogBuffer(std::clog.rdbuf()) {}
  SavedOutputs(const SavedOutputs&) = delete;
  SavedOutputs& operator=(const SavedOutputs&) = delete;
  ~SavedOutputs() {
    (void)std::cout.rdbuf(coutBuffer);
    (void)std::cerr.rdbuf(cerrBuffer);
    (void)std::clog.rdbuf(clogBuffer);
    Restore(outputDescriptor, 1);
    Restore(errorDescriptor, 2);
    (void)SetStdHandle(STD_OUTPUT_HANDLE, output);
    (void)SetStdHandle(STD_ERROR_HANDLE, error);
  }

 private:
  static void Restore(int saved, int descriptor) {
    if (saved < 0) return;
    (void)_dup2(saved, descriptor);
    (void)_close(saved);
  }

  HANDLE output;
  HANDLE error;
  int outputDescriptor;
  int errorDescriptor;
  std::streambuf* coutBuffer;
  std::streambuf* cerrBuffer;
  std::streambuf* clogBuffer;
};

std::wstring KeptFile(const std::wstring& logs, int index) {
  return logs + L"\\tavolinix" + (index == 0 ? std::wstring() : L"." + std::to_wstring(index)) + L".log";
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Fills the log's current file past the rotation size, as a chattering
// engine would; returns whether all of it was written.
bool Fill(const HostLog& log) {
  static const std::string block(kLogRotationBytes, 'x');
  DWORD written = 0;
  return WriteFile(log.File().Handle(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr) &&
         written == block.size();
}

// The three ways output reaches the log: the C++ streams (the host and the
// client wrapper), the C streams, and the standard handle itself (the
// engine and the plugins). Each line names its round.
std::vector<std::string> RoundLines(int round) {
  char number[8];
  (void)std::snprintf(number, sizeof number, "%03d", round);
  return {std::string("cerr round ") + number + "\n", std::string("printf round ") + number + "\n",
          std::string("engine round ") + number + "\n"};
}

// Returns whether every line was taken.
bool WriteRound(int round, HANDLE standardError) {
  const std::vector<std::string> lines = RoundLines(round);
  std::cerr << lines[0].substr(0, lines[0].size() - 1) << std::endl;
  const bool printed = std::fputs(lines[1].c_str(), stdout) >= 0;
  DWORD written = 0;
  return std::cerr.good() && printed &&
         WriteFile(standardError, lines[2].data(), static_cast<DWORD>(lines[2].size()), &written, nullptr) &&
         written == lines[2].size();
}

class HostLogTest : public ::testing::Test {
 protected:
  HostLogTest() : folder(L"tavolinix-host-log") {
    (void)SetEnvironmentVariableW(L"LOCALAPPDATA", folder.Path().c_str());
    logs = folder.Path() + L"\\Tavolinix\\logs";
  }
  // The log's folders are below the temporary one, which removes only its
  // own files. The current file is still open (the line buffers and the
  // drain hold it): it goes when the process ends, with FILE_SHARE_DELETE.
  ~HostLogTest() override {
    for (int index = 0; index < kLogFilesKept; ++index) (void)DeleteFileW(KeptFile(logs, index).c_str());
    (void)RemoveDirectoryW(logs.c_str());
    (void)RemoveDirectoryW((folder.Path() + L"\\Tavolinix").c_str());
  }

  TempFolder folder;
  std::wstring logs;
};

// What the test saw while the log had the process's outputs; it asserts only
// after giving them back, so that its failures are reported, not logged.
struct Observed {
  bool opened = false;
  bool sameStandardHandles = false;
  bool everyRoundWritten = true;
  bool flushed = false;
  HANDLE standardBefore = nullptr;
  HANDLE standardAfter = nullptr;
  std::size_t handlesBefore = 0;
  std::size_t handlesAfter = 0;
};

// Rotates the log kRounds times and writes a round's lines after each.
Observed RotateAHundredTimes(const std::wstring& logs) {
  Observed observed;
  const SavedOutputs saved;
  HostLog log;
  log.Open(/*engineRuns=*/true, "first");
  observed.opened = log.IsOpen();
  if (!observed.opened) return observed;
  observed.standardBefore = GetStdHandle(STD_ERROR_HANDLE);
  observed.sameStandardHandles = GetStdHandle(STD_OUTPUT_HANDLE) == observed.standardBefore;
  observed.flushed = true;
  // Round 0 rotates once before counting, so that everything made on first
  // use (the rotation's mutex, the runtime's locks) is there at both counts.
  for (int round = 0; round <= kRounds; ++round) {
    observed.everyRoundWritten = Fill(log) && observed.everyRoundWritten;
    if (round > 0 && round % kOtherLaunchEvery == 0) {
      // Another launch finds the log full and rotates it; this instance's
      // check then takes the new tavolinix.log.
      LogFile otherLaunch;
      observed.everyRoundWritten = otherLaunch.Open(logs, "another launch") && observed.everyRoundWritten;
    }
    log.KeepOutputBounded();
    observed.everyRoundWritten = WriteRound(round, observed.standardBefore) && observed.everyRoundWritten;
    // The lines written through the pipe reach the file with the drain
    // thread, whenever it runs: flushed before the next rotation, they are
    // in the file that was current when they were written, and both handle
    // counts are taken with the drain idle, however slow the machine.
    observed.flushed = log.FlushStandardOutput(kFlushBoundMs) && observed.flushed;
    if (round == 0) observed.handlesBefore = OpenHandleCount();
  }
  observed.standardAfter = GetStdHandle(STD_ERROR_HANDLE);
  observed.sameStandardHandles =
      observed.sameStandardHandles && GetStdHandle(STD_OUTPUT_HANDLE) == observed.standardAfter;
  observed.handlesAfter = OpenHandleCount();
  return observed;
}

TEST_F(HostLogTest, AHundredRotationsKeepOneStandardHandleLoseNothingAndStayFlat) {
  const Observed observed = RotateAHundredTimes(logs);
  ASSERT_TRUE(observed.opened);
  EXPECT_TRUE(observed.everyRoundWritten);
  EXPECT_TRUE(observed.flushed);
  EXPECT_TRUE(observed.sameStandardHandles);
  EXPECT_EQ(observed.standardAfter, observed.standardBefore);
  EXPECT_NE(observed.handlesBefore, 0u) << "the handle table could not be read";
  EXPECT_EQ(observed.handlesAfter, observed.handlesBefore);
  // Disk: the kept files only, none past the size and a round's lines. No
  // deleted file stays open behind them: that would be a handle more.
  std::uint64_t bytes = 0;
  for (int index = 0; index < kLogFilesKept; ++index) {
    const std::string text = ReadWholeFile(KeptFile(logs, index));
    EXPECT_LE(text.size(), kLogRotationBytes + 4096) << index;
    bytes += text.size();
    // The rounds still kept: each round's lines once, in the file that was
    // current then.
    for (const std::string& line : RoundLines(kRounds - index)) EXPECT_EQ(Count(text, line), 1u) << index << line;
  }
  EXPECT_LE(bytes, kLogFilesKept * (kLogRotationBytes + 4096));
  EXPECT_EQ(GetFileAttributesW(KeptFile(logs, kLogFilesKept).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tavolinix
