; The Tavolinix installer: a per-machine install of a dist/ folder, silent
; with /S, upgraded in place, removed by its own list.
;
; installer/package.py stages dist/ and compiles this script with:
;   VERSION, FILE_VERSION   "0.4.26+109" and "0.4.26.109"
;   PRODUCT_NAME            "Tavolinix", or "Tavolinix (demo)" for a stand-in dist/
;   OUT_FILE, APP_ICON      the installer to write, the application's .ico
;   PAYLOAD_NSH             the generated list of files (payload.nsh)
;   PAYLOAD_KB              the payload's size for Apps & features
;   SIGN_COMMAND            optional: run on the built installer and uninstaller
; and, in test-only builds, the TAVOLINIX_TEST_* defines that commit.nsh and
; uninstall_steps.nsh describe.
Unicode true
Target amd64-unicode
; NOTE: puts requireAdministrator into the installer's manifest; a per-machine
; install writes Program Files and HKLM.
RequestExecutionLevel admin
ManifestSupportedOS all
ManifestDPIAware true
SetCompressor /SOLID lzma
; A file that cannot be written aborts the install: skipping it would report
; a broken install as a success.
AllowSkipFiles off
; The progress pages list each step, for whoever installs by hand.
ShowInstDetails show
ShowUninstDetails show

!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh
!include WinMessages.nsh

; The chosen options, 1 or 0: switches, the options page, or what the
; installed build had.
Var DesktopShortcut
Var AutoStart

!include StrFunc.nsh
${StrStr}

!include "${PAYLOAD_NSH}"
!include "install_log.nsh"
!include "common.nsh"
!include "running_app.nsh"
!include "other_kind.nsh"
!include "recovery_task.nsh"
!include "commit.nsh"
!include "crash_dumps.nsh"
!include "install_steps.nsh"
!include "uninstall_steps.nsh"
!include "options_page.nsh"

!ifdef SIGN_COMMAND
  !finalize '${SIGN_COMMAND} "%1"'
  !uninstfinalize '${SIGN_COMMAND} "%1"'
!endif

Name "${PRODUCT_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\Tavolinix"
; An upgrade goes where the installed build is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_NAME} ${VERSION}"

VIProductVersion "${FILE_VERSION}"
VIFileVersion "${FILE_VERSION}"

!define MUI_ICON "${APP_ICON}"
!define MUI_UNICON "${APP_ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TITLE "Welcome to ${PRODUCT_NAME} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "This installs ${PRODUCT_NAME}, the restaurant point-of-sale app, for every user of this computer.$\r$\n$\r$\nA running Tavolinix is closed before its files are replaced.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipDirectoryPageOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
Page custom OptionsPageCreate OptionsPageLeave
!insertmacro MUI_PAGE_INSTFILES
; NOTE: no "run Tavolinix now" on the finish page: started from here the app
; would run elevated, as the administrator.
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT_NAME} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}"

Function .onInit
  SetShellVarContext all
  SetRegView 64
  Call StartLog
  ${GetParameters} $0
  ${Log} "${PRODUCT_NAME} ${VERSION} setup started: $0"
  Call RefuseOverPackageInstall
  Call RejectUnusableInstallDir
  Call RejectMovedInstall
  Call RecoverInterruptedCommit
  ${If} $RollBackIncomplete = 1
    ${Log} "Could not put back the install that an interrupted upgrade left (exit code ${EXIT_WRITE_FAILED})."
    MessageBox MB_OK|MB_ICONSTOP "An interrupted upgrade left $INSTDIR incomplete, and it could not be put back. Details: $LogFolder\${LOG_NAME}" /SD IDOK
    SetErrorLevel ${EXIT_WRITE_FAILED}
    Quit
  ${EndIf}
  Call ReadOptions
FunctionEnd

; NSIS takes /D= only as the last switch and unquoted; otherwise it silently
; keeps the default folder. An install somewhere the caller did not ask for
; is worse than none, so any /D= left on the command line fails the install.
Function RejectUnusableInstallDir
  ${GetParameters} $0
  ${StrStr} $1 $0 "/D="
  StrCpy $2 $INSTDIR 2 1
  ${StrStr} $3 $INSTDIR '"'
  ${If} $1 != ""
  ${OrIf} $3 != ""
  ${OrIf} $2 != ":\"
    ${Log} "Refused the folder given with /D= (exit code ${EXIT_BAD_FOLDER})."
    MessageBox MB_OK|MB_ICONSTOP "Cannot install into the folder given with /D=. Give it as the last switch, unquoted, as a full path (/D=C:\Tavolinix). The folder gets the access list of Program Files: administrators and SYSTEM may change it, users may only read and run it." /SD IDOK
    SetErrorLevel ${EXIT_BAD_FOLDER}
    Quit
  ${EndIf}
FunctionEnd

; An upgrade replaces the installed build where it is: a second install
; elsewhere would leave the first one's files without an uninstall entry.
Function RejectMovedInstall
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 != $INSTDIR
    ${Log} "Refused $INSTDIR: Tavolinix is installed in $0 (exit code ${EXIT_BAD_FOLDER})."
    MessageBox MB_OK|MB_ICONSTOP "Tavolinix is installed in $0. Uninstall it first to install it into $INSTDIR." /SD IDOK
    SetErrorLevel ${EXIT_BAD_FOLDER}
    Quit
  ${EndIf}
FunctionEnd

; An upgrade stays in the installed build's folder: no folder to choose.
Function SkipDirectoryPageOnUpgrade
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    Abort
  ${EndIf}
FunctionEnd

; The previous install's choices stay unless a switch turns one on.
Function ReadOptions
  ReadRegDWORD $DesktopShortcut HKLM "${UNINSTALL_KEY}" "DesktopShortcut"
  ReadRegDWORD $AutoStart HKLM "${UNINSTALL_KEY}" "AutoStart"
  IntOp $DesktopShortcut $DesktopShortcut + 0
  IntOp $AutoStart $AutoStart + 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/DESKTOPSHORTCUT" $1
  ${IfNot} ${Errors}
    StrCpy $DesktopShortcut 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${IfNot} ${Errors}
    StrCpy $AutoStart 1
  ${EndIf}
FunctionEnd

; A failed commit has been rolled back already; this also undoes one that
; stopped for another reason (a journal without "C"), finishes one that had
; completed, and clears the staged files.
Function .onInstFailed
  Call RecoverInterruptedCommit
  RMDir "$INSTDIR"
  Call LogExitCode
FunctionEnd

; 3010 when files are left for the next restart.
Function .onInstSuccess
  ${If} ${RebootFlag}
    SetErrorLevel ${EXIT_RESTART_NEEDED}
  ${EndIf}
  Call LogExitCode
FunctionEnd

; GetErrorLevel reads -1 where nothing set it: the exit code is then 0.
Function LogExitCode
  GetErrorLevel $0
  ${If} $0 = -1
    StrCpy $0 0
  ${EndIf}
  ${Log} "Finished with exit code $0."
FunctionEnd

Section "Tavolinix"
  Call ProtectInstallFolder
  SetOutPath "$INSTDIR"
  Call EnsureFilesFree
  Call StagePayload
  Call CommitWithRetries
  Call WriteUninstallEntry
  Call WriteShortcuts
  Call RegisterCrashDumps
  !insertmacro TEST_PAUSE_BEFORE_FINISH
  Call FinishCommit
  Call NoteClosedApp
SectionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
  Call un.StartLog
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "${CLEANUP_SWITCH}" $0
  ${IfNot} ${Errors}
    Call un.CleanUpAfter
    Quit
  ${EndIf}
  ${Log} "${PRODUCT_NAME} ${VERSION} uninstaller started in $INSTDIR: $R0"
  ; The recovery program runs as SYSTEM from the install folder: only while
  ; the folder still has its protected list.
  ClearErrors
  ${GetOptions} $R0 "${RECOVER_SWITCH}" $0
  ${IfNot} ${Errors}
    Call un.HasProtectedInstallFolder
    ${If} $0 <> 1
      ${Log} "The protected list is gone from $INSTDIR: the recovery does nothing (exit code ${EXIT_BAD_FOLDER})."
      SetErrorLevel ${EXIT_BAD_FOLDER}
      Quit
    ${EndIf}
  ${EndIf}
  Call un.RecoverInterruptedCommit
  ${If} $RollBackIncomplete = 1
    ${Log} "Could not put back the install that an interrupted upgrade left (exit code ${EXIT_WRITE_FAILED})."
    SetErrorLevel ${EXIT_WRITE_FAILED}
    Quit
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "${RECOVER_SWITCH}" $0
  ${IfNot} ${Errors}
    Call un.RemoveOwnFile
    Call un.SetExitCodeForSuccess
    Call un.LogExitCode
    Quit
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.EnsureFilesFree
  Call un.RemoveListedFiles
  Call un.RemoveShortcutsAndEntry
  Call un.RemoveCrashDumps
  Call un.RemoveOwnFile
SectionEnd

; 3010 when files are left for the next restart, else 0 (Quit in un.onInit
; would otherwise exit 2).
Function un.SetExitCodeForSuccess
  ${If} ${RebootFlag}
    SetErrorLevel ${EXIT_RESTART_NEEDED}
  ${Else}
    SetErrorLevel 0
  ${EndIf}
FunctionEnd

Function un.onUninstSuccess
  Call un.SetExitCodeForSuccess
  Call un.LogExitCode
FunctionEnd

Function un.onUninstFailed
  Call un.LogExitCode
FunctionEnd

Function un.LogExitCode
  GetErrorLevel $0
  ${If} $0 = -1
    StrCpy $0 0
  ${EndIf}
  ${Log} "Finished with exit code $0."
FunctionEnd
