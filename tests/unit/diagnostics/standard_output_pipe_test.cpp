// The standard handles' pipe: what many writers put in arrives whole and in
// full once flushed, and a new file takes over without the write end changing.
#include "host/diagnostics/standard_output_pipe.h"

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/common/unique_handle.h"
#include "tests/unit/diagnostics/temp_folder.h"

namespace tavolinix {
namespace {

// Generous: the drain only has to be scheduled once on a busy machine.
constexpr DWORD kFlushBoundMs = 30000;

UniqueKernelHandle OpenForAppending(const std::wstring& path) {
  return UniqueKernelHandle(NullIfInvalid(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                      nullptr, OPEN_ALWAYS, 0, nullptr)));
}

void Write(HANDLE pipe, const std::string& text) {
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  ASSERT_EQ(written, text.size());
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(StandardOutputPipe, EverythingWrittenBeforeAFlushIsInTheFileWhole) {
  TempFolder folder(L"tavolinix-pipe-flush");
  StandardOutputPipe* pipe = nullptr;
  {
    const UniqueKernelHandle file = OpenForAppending(folder.File(L"out.log"));
    pipe = StandardOutputPipe::Start(file.Get());
  }  // the drain writes through a duplicate of its own
  ASSERT_NE(pipe, nullptr);
  constexpr int kThreads = 4;
  constexpr int kLines = 300;
  // Far more than one read of the drain takes, so that reads cut lines.
  const std::string tail(200, '.');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([pipe, t, &tail] {
      for (int i = 0; i < kLines; ++i) Write(pipe->WriteEnd(), "writer " + std::to_string(t) + " " + tail + "\n");
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(pipe->Flush(kFlushBoundMs));
  const std::string text = ReadWholeFile(folder.File(L"out.log"));
  EXPECT_EQ(text.size(), kThreads * kLines * (tail.size() + 10));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(Count(text, "writer " + std::to_string(t) + " " + tail + "\n"), static_cast<std::size_t>(kLines));
  }
  EXPECT_TRUE(pipe->Flush(kFlushBoundMs)) << "an empty pipe flushes at once";
}

TEST(StandardOutputPipe, ANewFileTakesOverBehindTheSameWriteEnd) {
  TempFolder folder(L"tavolinix-pipe-target");
  UniqueKernelHandle first = OpenForAppending(folder.File(L"first.log"));
  StandardOutputPipe* const pipe = StandardOutputPipe::Start(first.Get());
  ASSERT_NE(pipe, nullptr);
  const HANDLE writeEnd = pipe->WriteEnd();
  Write(writeEnd, "before\n");
  ASSERT_TRUE(pipe->Flush(kFlushBoundMs));
  const UniqueKernelHandle second = OpenForAppending(folder.File(L"second.log"));
  ASSERT_TRUE(pipe->Target(second.Get()));
  first.Reset();  // the caller's old handle goes: the drain never used it
  Write(writeEnd, "after\n");
  ASSERT_TRUE(pipe->Flush(kFlushBoundMs));
  EXPECT_EQ(pipe->WriteEnd(), writeEnd);
  EXPECT_EQ(ReadWholeFile(folder.File(L"first.log")), "before\n");
  EXPECT_EQ(ReadWholeFile(folder.File(L"second.log")), "after\n");
}

}  // namespace
}  // namespace tavolinix
