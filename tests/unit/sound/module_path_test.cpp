// ModuleFilePath against the real GetModuleFileNameW, including a module that
// lies deeper than MAX_PATH.
#include "host/sound/module_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/unique_handle.h"

namespace tavolinix {
namespace {

// The test library that CMake builds beside this executable.
constexpr wchar_t kDeepModuleName[] = L"sound_test_module.dll";

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

// A chain of folders under the temporary folder whose innermost path is
// longer than MAX_PATH; removed again, innermost first, with what is in it.
class DeepFolder {
 public:
  DeepFolder() {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    // The extended-length prefix lifts MAX_PATH for the file functions.
    std::wstring folder = L"\\\\?\\" + std::wstring(temp, length) + L"tavolinix_sound_" +
                          std::to_wstring(GetCurrentProcessId());
    for (int level = 0; level < 4; ++level) {
      if (level > 0) folder += L"\\" + std::wstring(90, static_cast<wchar_t>(L'a' + level));
      if (!CreateDirectoryW(folder.c_str(), nullptr)) return;
      folders_.push_back(folder);
    }
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;
  ~DeepFolder() {
    for (const std::wstring& file : files_) (void)DeleteFileW(file.c_str());
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
      (void)RemoveDirectoryW(folder->c_str());
    }
  }

  bool Created() const { return folders_.size() == 4; }

  // Copies `source` into the innermost folder; returns the copy's path, empty
  // on failure.
  std::wstring CopyIn(const std::wstring& source, const wchar_t* name) {
    const std::wstring copy = folders_.back() + L"\\" + name;
    if (!CopyFileW(source.c_str(), copy.c_str(), TRUE)) return std::wstring();
    files_.push_back(copy);
    return copy;
  }

 private:
  std::vector<std::wstring> folders_;
  std::vector<std::wstring> files_;
};

TEST(ModuleFilePath, NullModuleIsThisExecutable) {
  const std::wstring path = ModuleFilePath(nullptr);
  ASSERT_GE(path.size(), 15u);
  EXPECT_EQ(path.substr(path.size() - 15), L"\\sound_test.exe");
  EXPECT_EQ(path.find(L'\0'), std::wstring::npos);
}

TEST(ModuleFilePath, ReadsAPathLongerThanMaxPathWhole) {
  DeepFolder deep;
  ASSERT_TRUE(deep.Created());
  const std::wstring copy =
      deep.CopyIn(FolderOf(ModuleFilePath(nullptr)) + L"\\" + kDeepModuleName, kDeepModuleName);
  ASSERT_FALSE(copy.empty());
  const UniqueModule module(LoadLibraryW(copy.c_str()));
  ASSERT_TRUE(module);

  const std::wstring path = ModuleFilePath(module.Get());

  EXPECT_GT(path.size(), static_cast<size_t>(MAX_PATH));
  // The loader may report the path with or without the extended-length prefix.
  const std::wstring withoutPrefix = copy.substr(4);
  EXPECT_TRUE(path == copy || path == withoutPrefix) << "length " << path.size();
}

TEST(ModuleFilePath, UnknownModuleGivesEmpty) {
  // An address inside no loaded module: GetModuleFileNameW fails.
  EXPECT_TRUE(ModuleFilePath(reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x10000))).empty());
}

}  // namespace
}  // namespace tavolinix
