# TAVOLINIX_VC_RUNTIME_DLLS: the VC++ runtime DLLs that the Visual Studio
# build links against (/MD), which the dist target copies app-local beside
# Tavolinix.exe. Without them a till that lacks the VC++ 2015-2022
# redistributable stops the process in the loader, before anything can be
# logged; the vendor's engine library needs the same DLLs. The UCRT is not
# among them: Windows 10 and later carry it. Empty for every other toolchain.
set(TAVOLINIX_VC_RUNTIME_DLLS "")
if(MSVC)
  # Only the list is wanted: dist/ is assembled by copying, not installed.
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_LIBS_SKIP TRUE)
  include(InstallRequiredSystemLibraries)
  set(TAVOLINIX_VC_RUNTIME_DLLS ${CMAKE_INSTALL_SYSTEM_RUNTIME_LIBS})
  if(NOT TAVOLINIX_VC_RUNTIME_DLLS)
    message(FATAL_ERROR
      "No VC++ runtime DLLs found to ship: install the C++ redistributable files of Visual "
      "Studio (the MSVC_REDIST_DIR that InstallRequiredSystemLibraries reads)")
  endif()
endif()
