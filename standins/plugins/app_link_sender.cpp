// SendAppLink: the second launch's half of the app_links stand-in.
//
// The host hands over only the running instance's window; what travels is the
// plugin's choice. The stand-in sends the arguments after the program name,
// as UTF-8 joined by single spaces, in one WM_COPYDATA.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "host/common/unique_handle.h"
#include "standins/plugins/app_link_message.h"

namespace {

// Returns `text` as UTF-8; unconvertible code units become U+FFFD, so a
// malformed argument still arrives in its place.
std::string Utf8FromWide(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string utf8(static_cast<size_t>(size), '\0');
  (void)WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
  utf8.pop_back();  // the terminator that the -1 length included
  return utf8;
}

// Returns this process's arguments after the program name, split by the
// shell's rules and joined by single spaces; empty when there are none.
std::string LinkTextFromCommandLine() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return std::string();
  const tavolinix::UniqueLocalMemory argvOwner(reinterpret_cast<HLOCAL>(argv));
  std::string text;
  for (int i = 1; i < count; ++i) {
    if (i > 1) text += ' ';
    text += Utf8FromWide(argv[i]);
  }
  return text;
}

}  // namespace

// Returns true when the running instance's receiver took the link. The wait is
// bounded: a hung instance must not hold up the second launch for good.
extern "C" __declspec(dllexport) bool SendAppLink(HWND runningWindow) {
  std::string text = LinkTextFromCommandLine();
  COPYDATASTRUCT data{};
  data.dwData = standin::kAppLinkCopyDataTag;
  data.cbData = static_cast<DWORD>(text.size());
  data.lpData = text.empty() ? nullptr : text.data();

  DWORD_PTR handled = FALSE;
  const LRESULT delivered =
      SendMessageTimeoutW(runningWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                          SMTO_ABORTIFHUNG, standin::kAppLinkSendTimeoutMs, &handled);
  return delivered != 0 && handled == TRUE;
}
