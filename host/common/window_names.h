// The main window's class and title: a second launch, the watchdog, the
// installers' custom actions and the tools find the running instance by them.
#ifndef TAVOLINIX_HOST_COMMON_WINDOW_NAMES_H_
#define TAVOLINIX_HOST_COMMON_WINDOW_NAMES_H_

namespace tavolinix {

inline constexpr wchar_t kWindowClassName[] = L"FLUTTER_RUNNER_WIN32_WINDOW";
inline constexpr wchar_t kWindowTitle[] = L"Tavolinix";

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_WINDOW_NAMES_H_
