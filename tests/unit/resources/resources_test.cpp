// Reads back what the built Tavolinix.exe carries for the shell and the
// loader: icon, manifest, version block, header marks, imports and exports.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/unique_handle.h"
#include "tests/unit/resources/pe_file.h"

namespace tavolinix {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;

constexpr WORD kAppIconId = 101;

// Tavolinix.exe is built into the same folder as this test.
std::wstring TavolinixPath() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring self(path, length);
  return self.substr(0, self.find_last_of(L'\\') + 1) + L"Tavolinix.exe";
}

// The bytes of one resource of `module`; empty when it is missing.
std::string ResourceBytes(HMODULE module, const wchar_t* type, WORD id) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return std::string();
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return std::string();
  return std::string(static_cast<const char*>(bytes), SizeofResource(module, found));
}

// The icon group format as it lies in a module's resources (2-byte packed).
#pragma pack(push, 2)
struct IconGroupHeader {
  WORD reserved;
  WORD type;  // 1 for icons
  WORD count;
};
struct IconGroupEntry {
  BYTE width;   // 0 means 256
  BYTE height;  // 0 means 256
  BYTE colorCount;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytesInResource;
  WORD id;  // the RT_ICON resource holding the image
};
#pragma pack(pop)

class TavolinixResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module.Reset(LoadLibraryExW(TavolinixPath().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module) << "cannot read Tavolinix.exe beside the test, error " << GetLastError();
  }

  UniqueModule module;
};

TEST_F(TavolinixResourcesTest, IconGroupHoldsOne256PixelTrueColourImage) {
  const std::string group = ResourceBytes(module.Get(), RT_GROUP_ICON, kAppIconId);
  ASSERT_EQ(group.size(), sizeof(IconGroupHeader) + sizeof(IconGroupEntry));
  IconGroupHeader header;
  IconGroupEntry entry;
  memcpy(&header, group.data(), sizeof header);
  memcpy(&entry, group.data() + sizeof header, sizeof entry);
  EXPECT_EQ(header.type, 1);
  EXPECT_EQ(header.count, 1);
  EXPECT_EQ(entry.width, 0) << "256 pixels wide";
  EXPECT_EQ(entry.height, 0) << "256 pixels high";
  EXPECT_EQ(entry.bitCount, 32);
  // The image the entry points at is there, as large as the entry says.
  const std::string image = ResourceBytes(module.Get(), RT_ICON, entry.id);
  EXPECT_FALSE(image.empty());
  EXPECT_EQ(image.size(), entry.bytesInResource);
}

TEST_F(TavolinixResourcesTest, ManifestDeclaresDpiAwarenessLevelAndWindows10) {
  const std::string manifest =
      ResourceBytes(module.Get(), RT_MANIFEST, 1 /* CREATEPROCESS_MANIFEST_RESOURCE_ID */);
  ASSERT_FALSE(manifest.empty());
  EXPECT_THAT(manifest, HasSubstr(">PerMonitorV2<"));
  EXPECT_THAT(manifest, HasSubstr("level=\"asInvoker\""));
  EXPECT_THAT(manifest, HasSubstr("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\""));
  // Without it Windows refuses file paths past 260 units whatever the policy.
  EXPECT_THAT(manifest, HasSubstr(">true</longPathAware>"));
  EXPECT_THAT(manifest, HasSubstr("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\""));
}

// The string of the version block's first translation named `name`.
std::wstring VersionString(const std::vector<BYTE>& block, const wchar_t* name) {
  struct Translation {
    WORD language;
    WORD codePage;
  };
  void* value = nullptr;
  UINT size = 0;
  if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &size) ||
      size < sizeof(Translation)) {
    return L"<no translation>";
  }
  const Translation translation = *static_cast<const Translation*>(value);
  wchar_t path[128];
  swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation.language,
           translation.codePage, name);
  if (!VerQueryValueW(block.data(), path, &value, &size) || size == 0) return L"<missing>";
  return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(TavolinixVersion, FixedAndProductVersions) {
  const std::wstring path = TavolinixPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_NE(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // 0.4.26.109: major and minor in the high word, build and revision in the low.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(4, 0));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(109, 26));
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(4, 0));
  EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(109, 26));

  EXPECT_EQ(VersionString(block, L"ProductName"), L"Tavolinix");
  EXPECT_EQ(VersionString(block, L"ProductVersion"), L"0.4.26+109");
}

TEST(TavolinixImage, MarkedForWindowsVistaOrLaterAndTerminalServerAware) {
  const testing::PeFile image = testing::ReadPeFile(TavolinixPath());
  ASSERT_TRUE(image.valid);
  // Below 6.0 Windows gives the window legacy frame metrics.
  EXPECT_GE(image.subsystemMajorVersion, 6u)
      << image.subsystemMajorVersion << "." << image.subsystemMinorVersion;
  EXPECT_NE(image.dllCharacteristics & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE, 0u)
      << std::hex << image.dllCharacteristics;
}

TEST(TavolinixImage, ImportsTheEngineAndEveryPluginLibraryByName) {
  const testing::PeFile image = testing::ReadPeFile(TavolinixPath());
  ASSERT_TRUE(image.valid);
  EXPECT_THAT(
      image.importedLibraries,
      IsSupersetOf({"flutter_windows.dll", "app_links_plugin.dll",
                    "bluetooth_printer_plugin_plugin.dll", "file_selector_windows_plugin.dll",
                    "flutter_localization_plugin.dll", "geolocator_windows_plugin.dll",
                    "permission_handler_windows_plugin.dll", "powersync_flutter_libs_plugin.dll",
                    "screen_retriever_windows_plugin.dll", "share_plus_plugin.dll",
                    "sqlite3_flutter_libs_plugin.dll", "url_launcher_windows_plugin.dll",
                    "window_manager_plugin.dll"}));
}

TEST(TavolinixImage, ExportsTheFirebaseCoreFunctionsUnderItsOwnName) {
  const testing::PeFile image = testing::ReadPeFile(TavolinixPath());
  ASSERT_TRUE(image.valid);
  EXPECT_EQ(image.exportModuleName, "Tavolinix.exe");
  EXPECT_THAT(image.exportedNames, Contains("FirebaseCorePluginCApiRegisterWithRegistrar"));
  // A C++ function: its exported name is decorated, with the plain name inside.
  EXPECT_THAT(image.exportedNames, Contains(HasSubstr("RegisterFlutterFirebasePlugin")));
}

}  // namespace
}  // namespace tavolinix
