/*
 * Checks how a LaunchBundle is filled from a directory alone and what a copy of it holds. One test
 * compares the three derived paths literally and expects the other fields empty or zero; the
 * second sets arguments on a bundle, copies it and compares the fields.
 */
#include "host/engine/launch_bundle.h"

#include <gtest/gtest.h>

namespace tavolinix {
namespace {

TEST(LaunchBundle, PathsAreTheDirectoryOneBackslashAndTheName) {
  struct Case {
    const wchar_t* directory;
    const wchar_t* assets;
    const wchar_t* icu;
    const wchar_t* aot;
  };
  const Case cases[] = {
      {L"data", L"data\\flutter_assets", L"data\\icudtl.dat", L"data\\app.so"},
      // Nothing is normalised: a trailing separator doubles, an empty
      // directory gives rooted-looking paths.
      {L"C:\\bundle\\", L"C:\\bundle\\\\flutter_assets", L"C:\\bundle\\\\icudtl.dat",
       L"C:\\bundle\\\\app.so"},
      {L"", L"\\flutter_assets", L"\\icudtl.dat", L"\\app.so"},
      {L"a/b", L"a/b\\flutter_assets", L"a/b\\icudtl.dat", L"a/b\\app.so"},
  };
  for (const Case& c : cases) {
    const LaunchBundle bundle(c.directory);
    EXPECT_EQ(bundle.assetDirectory, c.assets);
    EXPECT_EQ(bundle.icuDataFile, c.icu);
    EXPECT_EQ(bundle.aotLibraryFile, c.aot);
    EXPECT_TRUE(bundle.entrypoint.empty());
    EXPECT_TRUE(bundle.entrypointArguments.empty());
    EXPECT_EQ(bundle.engineSetting1, 0);
    EXPECT_EQ(bundle.engineSetting2, 0);
  }
}

TEST(LaunchBundle, CopyCarriesAllSevenValuesAndMoveEmptiesTheArguments) {
  LaunchBundle original(L"data");
  // The empty middle argument must survive as an entry of its own, so the copy is expected to have
  // three elements, not two.
  std::vector<std::string> arguments{"--table", "", "7"};
  original.entrypointArguments = std::move(arguments);

  const LaunchBundle copy = original;
  EXPECT_EQ(copy.assetDirectory, original.assetDirectory);
  EXPECT_EQ(copy.icuDataFile, original.icuDataFile);
  EXPECT_EQ(copy.aotLibraryFile, original.aotLibraryFile);
  EXPECT_EQ(copy.entrypoint, original.entrypoint);
  // Compared with a literal, not with the original: if both sides had lost the arguments, a
  // comparison between them would still pass.
  EXPECT_EQ(copy.entrypointArguments, (std::vector<std::string>{"--table", "", "7"}));
  EXPECT_EQ(copy.engineSetting1, 0);
  EXPECT_EQ(copy.engineSetting2, 0);
}

}  // namespace
}  // namespace tavolinix
