; One kind of install per till. A till that has Tavolinix from the Windows
; Installer package is upgraded and removed through that package (Intune,
; Group Policy): this installer over it would replace files Windows
; Installer counts as its own, and leave two entries in Apps & features, each
; removing what the other installed. The package leaves its mark in
; HKLM\SOFTWARE\Tavolinix\Installation; it refuses this installer's install
; in the same way.

!define PACKAGE_INSTALLATION_KEY "SOFTWARE\Tavolinix\Installation"
!define EXIT_OTHER_KIND_INSTALLED 6

Function RefuseOverPackageInstall
  ReadRegStr $0 HKLM "${PACKAGE_INSTALLATION_KEY}" "Installer"
  ${If} $0 == "msi"
    ${Log} "Refused: Tavolinix is installed on this computer by its Windows Installer package; nothing was changed (exit code ${EXIT_OTHER_KIND_INSTALLED})."
    MessageBox MB_OK|MB_ICONSTOP "Tavolinix is installed on this computer by its Windows Installer package (Tavolinix-...-x64.msi). Upgrade or remove it with that package, or uninstall it first to use this installer. Nothing was changed." /SD IDOK
    SetErrorLevel ${EXIT_OTHER_KIND_INSTALLED}
    Quit
  ${EndIf}
FunctionEnd
