// ApplyOptionFeatures: the immediate action after CostFinalize that puts the
// features "AutoStart" (the all-users Run entry) and "DesktopShortcut" in or
// leaves them out, each by its property being 1. The package cannot say so
// itself: wixl builds neither component nor feature conditions.
#include <windows.h>

#include <msiquery.h>

#include <string>

#include "msi_actions/msi_session.h"

namespace tavolinix::msi {
namespace {

struct OptionFeature {
  const wchar_t* property;
  const wchar_t* feature;
};

constexpr OptionFeature kOptionFeatures[] = {
    {L"AUTOSTART", L"AutoStart"},
    {L"DESKTOPSHORTCUT", L"DesktopShortcut"},
};

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall ApplyOptionFeatures(MSIHANDLE install) {
  const MsiSession session(install);
  for (const OptionFeature& option : kOptionFeatures) {
    const bool chosen = session.Property(option.property) == L"1";
    const UINT result = MsiSetFeatureStateW(install, option.feature,
                                            chosen ? INSTALLSTATE_LOCAL : INSTALLSTATE_ABSENT);
    session.Log(std::wstring(option.property) + (chosen ? L"=1: " : L" is not 1: ") + option.feature +
                (chosen ? L" is installed" : L" is left out") + L" (result " +
                std::to_wstring(result) + L").");
    if (result != ERROR_SUCCESS) return ERROR_INSTALL_FAILURE;
  }
  return ERROR_SUCCESS;
}

}  // namespace tavolinix::msi
