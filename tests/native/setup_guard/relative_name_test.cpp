/*
 * Runs a table of wide-character names through IsPlainRelativeName and compares each verdict with
 * the expected one. Refused names stand beside near neighbours that must pass, such as "COM1"
 * beside "COM10" and "." beside "data\.hidden", so a rule made too strict fails as well as one
 * made too loose.
 */
#include "setup_guard/relative_name.h"

#include <gtest/gtest.h>

#include <string>

namespace tavolinix::setup_guard {
namespace {

struct NameCase {
  const wchar_t* name;
  bool accepted;
};

// The names the installer writes, and what a user could put into a journal
// of an install folder without the protected list.
constexpr NameCase kCases[] = {
    {L"Tavolinix.exe", true},
    {L"data\\flutter_assets\\AssetManifest.json", true},
    {L"Uninstall Tavolinix.exe", true},
    {L"data\\.hidden", true},
    {L"", false},
    {L"..", false},
    {L".", false},
    {L"..\\victim.txt", false},
    {L"data\\..\\..\\victim.txt", false},
    {L"data\\.\\x", false},
    {L"data\\\\x", false},
    {L"data\\", false},
    {L"\\Windows\\System32\\x.dll", false},
    {L"/etc/x", false},
    {L"data/x", false},
    {L"C:\\victim.txt", false},
    {L"C:victim.txt", false},
    {L"Tavolinix.exe:stream", false},
    {L"\\\\?\\C:\\victim.txt", false},
    {L"\\\\.\\PhysicalDrive0", false},
    {L"\\\\server\\share\\x", false},
    {L"NUL", false},
    {L"nul.txt", false},
    {L"data\\CON", false},
    {L"COM1", false},
    {L"con.d\\x", false},
    {L"lpt9.log", false},
    {L"AUX ", false},
    {L"CONIN$", false},
    {L"COM0", true},
    {L"COM10", true},
    {L"console.txt", true},
    {L"...", false},
    {L"data. ", false},
    {L"a*b", false},
    {L"line\nbreak", false},
};

TEST(RelativeNameTest, AcceptsOnlyPlainNamesInsideTheFolder) {
  for (const NameCase& test : kCases) {
    // A failure prints the name narrowed character by character, which keeps it readable because
    // the table holds only ASCII.
    EXPECT_EQ(IsPlainRelativeName(test.name), test.accepted)
        << std::string(test.name, test.name + std::wstring(test.name).size());
  }
}

}  // namespace
}  // namespace tavolinix::setup_guard
