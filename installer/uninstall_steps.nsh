; The uninstaller's steps: it removes what the install's list names, its
; shortcuts, its start-up entry and its uninstall entry, and folders only when
; they are empty. A file someone else put into the install folder stays, and
; so does the folder holding it.

; Starts an uninstaller copy that only removes the uninstaller (un.RemoveSelf).
!define CLEANUP_SWITCH "/CLEANUPAFTER="

!insertmacro DEFINE_COMMON_FUNCTIONS "un."
!insertmacro DEFINE_RUNNING_APP_FUNCTIONS "un."

Function un.EnsureFilesFree
  retry:
  Call un.CloseRunningApp
  StrCpy $R4 ""
  StrCpy $R7 "$INSTDIR\${FILE_LIST}"
  GetFunctionAddress $R6 un.NoteHeldListedFile
  Call un.ForEachListedFile
  !insertmacro FAIL_OR_RETRY_IF_HELD retry
FunctionEnd

; Callback of ForEachListedFile.
Function un.RemoveListedFile
  ${If} ${FileExists} "$INSTDIR\$R9"
    ClearErrors
    Delete "$INSTDIR\$R9"
    ${If} ${Errors}
      SetErrorLevel ${EXIT_WRITE_FAILED}
      Abort "Could not remove $INSTDIR\$R9."
    ${EndIf}
  ${EndIf}
  Call un.RemoveEmptyParents
FunctionEnd

Function un.RemoveListedFiles
  StrCpy $R7 "$INSTDIR\${FILE_LIST}"
  GetFunctionAddress $R6 un.RemoveListedFile
  Call un.ForEachListedFile
  Delete "$INSTDIR\${FILE_LIST}"
FunctionEnd

Function un.RemoveShortcutsAndEntry
  Delete "$SMPROGRAMS\${SHORTCUT_NAME}"
  Delete "$DESKTOP\${SHORTCUT_NAME}"
  ; The start-up entry goes only when it starts this install.
  ReadRegStr $0 HKLM "${RUN_KEY}" "${RUN_VALUE}"
  ${If} $0 == '"$INSTDIR\${APP_EXE}"'
    DeleteRegValue HKLM "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
FunctionEnd

; Run in place (_?=), the uninstaller is the one file it cannot delete while
; it runs (Windows lets a running program's file be renamed, Wine does not
; even that). It leaves that to a copy of itself in the temporary folder,
; which waits for this process to end, deletes the uninstaller and the then
; empty install folder, and has its own file deleted at the next restart.
Function un.RemoveSelf
  ${If} $EXEDIR == $INSTDIR
    GetTempFileName $0
    CopyFiles /SILENT "$EXEPATH" "$0"
    System::Call 'kernel32::GetCurrentProcessId() i.r1'
    Exec '"$0" /S ${CLEANUP_SWITCH}$1 _?=$INSTDIR'
  ${Else}
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
  ${EndIf}
FunctionEnd

; The copy's whole work (see un.RemoveSelf); $0 is the process to outlive.
Function un.CleanUpAfter
  ; SYNCHRONIZE: enough to wait for the process to end.
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r0) p.r1'
  ${If} $1 P<> 0
    System::Call 'kernel32::WaitForSingleObject(p r1, i ${CLOSE_WAIT_MS}) i'
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete /REBOOTOK "$EXEPATH"
FunctionEnd
