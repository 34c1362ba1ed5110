// The C++ streams' line buffer: whole lines from many threads, a target that
// changes under it, and a partial line that is not lost.
#include "host/diagnostics/handle_line_buffer.h"

#include <windows.h>

#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/common/unique_handle.h"
#include "tests/unit/diagnostics/temp_folder.h"

namespace tavolinix {
namespace {

// Drives the buffer through an ordinary std::ostream and judges it only by what reaches the disk,
// read back line by line. Each log is opened with full sharing, so the read succeeds while the
// buffer's duplicate still has the file open. Both tests set a target before the first write, and
// both close a handle they passed in while the buffer is still in use.
UniqueKernelHandle OpenForAppending(const std::wstring& path) {
  return UniqueKernelHandle(NullIfInvalid(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                      nullptr, OPEN_ALWAYS, 0, nullptr)));
}

// getline drops the newline and also returns a last line that has none: "one\n" gives one entry
// with no empty one after it, and an unfinished "last words" still counts.
std::vector<std::string> Lines(const std::wstring& path) {
  std::istringstream text(ReadWholeFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

TEST(HandleLineBuffer, LinesFromManyThreadsArriveWhole) {
  TempFolder folder(L"tavolinix-line-threads");
  HandleLineBuffer buffer;
  {
    const UniqueKernelHandle file = OpenForAppending(folder.File(L"out.log"));
    ASSERT_TRUE(buffer.Target(file.Get()));
  }  // the buffer writes through a duplicate of its own
  std::ostream stream(&buffer);
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&stream, t] {
      // Each line goes in as one string with one insertion; separate insertions for its pieces
      // could interleave with those of the other threads.
      for (int i = 0; i < kLines; ++i) stream << ("thread " + std::to_string(t) + " line " + std::to_string(i) + "\n");
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<std::string> lines = Lines(folder.File(L"out.log"));
  // 4 threads of 500 lines make 2000: a lost or merged line lowers the count, a split one raises
  // it.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
}

TEST(HandleLineBuffer, ANewTargetTakesOverAndAPartialLineIsWrittenOnRequest) {
  TempFolder folder(L"tavolinix-line-target");
  HandleLineBuffer buffer;
  std::ostream stream(&buffer);
  UniqueKernelHandle first = OpenForAppending(folder.File(L"first.log"));
  ASSERT_TRUE(buffer.Target(first.Get()));
  // "pending " has no newline yet, so it must wait in the buffer across the change of target and
  // come out in second.log, joined to "end".
  stream << "one\n" << "pending ";
  const UniqueKernelHandle second = OpenForAppending(folder.File(L"second.log"));
  ASSERT_TRUE(buffer.Target(second.Get()));
  first.Reset();  // the caller's old handle goes: the buffer never used it
  stream << "end\n" << "last words";
  buffer.WritePartialLine();
  EXPECT_EQ(Lines(folder.File(L"first.log")), std::vector<std::string>{"one"});
  EXPECT_EQ(Lines(folder.File(L"second.log")), (std::vector<std::string>{"pending end", "last words"}));
}

}  // namespace
}  // namespace tavolinix
