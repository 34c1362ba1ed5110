// The log file's rotation as a running instance meets it: its own file past
// the size, its file rotated away by another launch, a rename refused.
#include "host/diagnostics/log_file.h"

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "host/common/unique_handle.h"
#include "tests/unit/diagnostics/temp_folder.h"

namespace tavolinix {
namespace {

// Appends `bytes` bytes through `log`'s own handle, as the engine would.
void Fill(const LogFile& log, std::size_t bytes) {
  const std::string block(bytes, 'x');
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(log.Handle(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr));
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(LogFile, ARunningInstancePastTheSizeRotatesAndHandsBackItsOldHandle) {
  TempFolder folder(L"tavolinix-log-full");
  LogFile log;
  ASSERT_TRUE(log.Open(folder.Path(), "first"));
  EXPECT_FALSE(log.RotateIfFull()) << "not full yet";
  Fill(log, kLogRotationBytes);

  UniqueKernelHandle replaced = log.RotateIfFull();
  ASSERT_TRUE(replaced);
  // The old handle stays usable until the caller has re-pointed its outputs.
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(replaced.Get(), "late\n", 5, &written, nullptr));
  ASSERT_TRUE(log.Record("after"));
  EXPECT_NE(ReadWholeFile(folder.File(L"tavolinix.1.log")).find("late\n"), std::string::npos);
  EXPECT_NE(ReadWholeFile(folder.File(L"tavolinix.log")).find("after"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(folder.File(L"tavolinix.log")).find("first"), std::string::npos);
}

TEST(LogFile, FollowsTavolinixLogWhenAnotherLaunchRotatedItsFileAway) {
  TempFolder folder(L"tavolinix-log-moved");
  LogFile log;
  ASSERT_TRUE(log.Open(folder.Path(), "first"));
  EXPECT_FALSE(log.FollowIfMoved()) << "still tavolinix.log";

  // Another launch's rotation renames the file under this process's handle.
  ASSERT_TRUE(MoveFileExW(folder.File(L"tavolinix.log").c_str(), folder.File(L"tavolinix.1.log").c_str(), 0));
  ASSERT_TRUE(log.FollowIfMoved());
  ASSERT_TRUE(log.Record("followed"));
  EXPECT_NE(ReadWholeFile(folder.File(L"tavolinix.log")).find("followed"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(folder.File(L"tavolinix.1.log")).find("followed"), std::string::npos);
  EXPECT_FALSE(log.FollowIfMoved());
}

TEST(LogFile, ARefusedRenameIsRecordedOnceWithItsErrorAndTheFileKept) {
  TempFolder folder(L"tavolinix-log-held");
  {
    const UniqueKernelHandle full(NullIfInvalid(
        CreateFileW(folder.File(L"tavolinix.log").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));
    const std::string bytes(kLogRotationBytes, 'x');
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(full.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  }
  // A viewer that shares reading and writing but not deletion: no rename.
  const UniqueKernelHandle viewer(NullIfInvalid(CreateFileW(folder.File(L"tavolinix.log").c_str(), GENERIC_READ,
                                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                            OPEN_EXISTING, 0, nullptr)));
  ASSERT_TRUE(viewer);
  LogFile log;
  ASSERT_TRUE(log.Open(folder.Path(), "first"));
  EXPECT_FALSE(log.RotateIfFull()) << "the same file is kept, not reopened";
  EXPECT_FALSE(log.RotateIfFull());
  const std::string text = ReadWholeFile(folder.File(L"tavolinix.log"));
  EXPECT_EQ(Count(text, "log rotation: tavolinix.log could not be renamed to tavolinix.1.log (error "), 1u)
      << text.substr(kLogRotationBytes);
  EXPECT_EQ(text.find("another program"), std::string::npos) << "a guess at the holder";
  EXPECT_NE(text.find("first"), std::string::npos);
}

// Writes `text` as the whole of the file at `path`.
void WriteWholeFile(const std::wstring& path, const std::string& text) {
  const UniqueKernelHandle file(
      NullIfInvalid(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));
  DWORD written = 0;
  ASSERT_TRUE(file && WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

// A refused rename in the middle of the chain stops the rotation there: no
// kept file is replaced by a younger one, and the retries while the holder
// stays give up no further file. Once it lets go, the chain moves on.
TEST(LogFile, ARefusedRenameInTheChainReplacesNoKeptFile) {
  TempFolder folder(L"tavolinix-log-chain");
  const wchar_t* names[] = {L"tavolinix.log", L"tavolinix.1.log", L"tavolinix.2.log", L"tavolinix.3.log",
                            L"tavolinix.4.log"};
  for (int index = 1; index < kLogFilesKept; ++index) {
    WriteWholeFile(folder.File(names[index]), "kept " + std::to_string(index) + "\n");
  }
  WriteWholeFile(folder.File(names[0]), std::string(kLogRotationBytes, 'x'));
  UniqueKernelHandle holder(NullIfInvalid(CreateFileW(folder.File(names[3]).c_str(), GENERIC_READ,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                      nullptr)));
  ASSERT_TRUE(holder);
  LogFile log;
  ASSERT_TRUE(log.Open(folder.Path(), "first"));
  EXPECT_FALSE(log.RotateIfFull()) << "a retry while the holder stays";
  EXPECT_EQ(ReadWholeFile(folder.File(names[1])), "kept 1\n");
  EXPECT_EQ(ReadWholeFile(folder.File(names[2])), "kept 2\n");
  EXPECT_EQ(ReadWholeFile(folder.File(names[3])), "kept 3\n");
  const std::string text = ReadWholeFile(folder.File(names[0]));
  EXPECT_EQ(Count(text, "log rotation: tavolinix.3.log could not be renamed to tavolinix.4.log (error "), 1u)
      << text.substr(kLogRotationBytes);

  holder.Reset();
  ASSERT_TRUE(log.RotateIfFull());
  EXPECT_EQ(ReadWholeFile(folder.File(names[2])), "kept 1\n");
  EXPECT_EQ(ReadWholeFile(folder.File(names[3])), "kept 2\n");
  EXPECT_EQ(ReadWholeFile(folder.File(names[4])), "kept 3\n");
  EXPECT_NE(ReadWholeFile(folder.File(names[1])).find("first"), std::string::npos);
}

}  // namespace
}  // namespace tavolinix
