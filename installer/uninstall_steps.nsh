; The uninstaller's steps: it removes what the install's list names, its
; shortcuts, its start-up entry and its uninstall entry, and folders only when
; they are empty. A file someone else put into the install folder stays, and
; so does the folder holding it.

; Starts an uninstaller copy that only removes the file of the process it
; outlives, and that file's folder when empty (un.RemoveOwnFile).
!define CLEANUP_SWITCH "/CLEANUPAFTER="
; How long that copy waits for the process to end: it has finished its work
; and is only exiting, but a busy machine can take a while.
!define OUTLIVE_WAIT_MS 600000

!insertmacro DEFINE_LOG_FUNCTIONS "un."
!insertmacro DEFINE_COMMON_FUNCTIONS "un."
!insertmacro DEFINE_RUNNING_APP_FUNCTIONS "un."
!insertmacro DEFINE_RECOVERY_TASK_FUNCTIONS "un."
!insertmacro DEFINE_COMMIT_FUNCTIONS "un."

Function un.EnsureFilesFree
  retry:
  Call un.CloseRunningApp
  StrCpy $R4 ""
  StrCpy $ListUnusable 0
  StrCpy $R7 "$INSTDIR\${FILE_LIST}"
  GetFunctionAddress $R6 un.NoteHeldListedFile
  Call un.ForEachListedFile
  ${If} $ListUnusable = 1
    !insertmacro FAIL_WRITE "Could not use the list of installed files of $INSTDIR."
  ${EndIf}
  !insertmacro FAIL_OR_RETRY_IF_HELD "un." retry
FunctionEnd

; Callback of ForEachListedFile.
Function un.RemoveListedFile
  ${If} ${FileExists} "$INSTDIR\$R9"
    ClearErrors
    Delete "$INSTDIR\$R9"
    ${If} ${Errors}
      !insertmacro FAIL_WRITE "Could not remove $INSTDIR\$R9."
    ${EndIf}
  ${EndIf}
  Call un.RemoveEmptyParents
FunctionEnd

Function un.RemoveListedFiles
  StrCpy $ListUnusable 0
  StrCpy $R7 "$INSTDIR\${FILE_LIST}"
  GetFunctionAddress $R6 un.RemoveListedFile
  Call un.ForEachListedFile
  ${If} $ListUnusable = 1
    !insertmacro FAIL_WRITE "Could not use the list of installed files of $INSTDIR."
  ${EndIf}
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

; The running uninstaller (run in place, _?=) or recovery program is the one
; file it cannot delete. Windows lets a running program's file be renamed:
; moved out to the temporary folder (on the same volume) under a name of
; this run and deleted there at the next restart, it leaves the folder to be
; removed before this run returns. Where that fails (another volume, or the
; file held open by NSIS, which reads its own file), a copy of the
; uninstaller in the temporary folder removes the file and the folder once
; this process has ended: a moment after it returns.
;
; Never from a shared temporary folder: SYSTEM's (C:\Windows\Temp) lets
; every user create files, so a copy started there would load whatever DLL
; a user planted beside it. Then, and where programs may not run from the
; temporary folder, the copy runs from the run's folder inside the install
; folder (protected like it) under a name no later run reuses; it deletes
; the program file and leaves itself and the folders to the next restart
; (a folder only when empty by then), and the exit code says so (3010).
Function un.RemoveOwnFile
  ${If} $EXEDIR != $INSTDIR
  ${AndIf} $EXEDIR != "$INSTDIR\${RUN_DIR}"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    Return
  ${EndIf}
  System::Call 'kernel32::GetCurrentProcessId() i.r1'
  System::Call 'kernel32::GetTickCount() i.r3'
  StrCpy $2 "$TEMP\Tavolinix-setup-$1-$3.tmp"
  System::Call 'kernel32::MoveFileExW(w "$EXEPATH", w r2, i 0) i.r0'
  ${If} $0 <> 0
    ; MOVEFILE_DELAY_UNTIL_REBOOT with no target: deleted at the restart. A
    ; leftover in the temporary folder is no work left undone.
    System::Call 'kernel32::MoveFileExW(w r2, p 0, i ${MOVEFILE_DELAY_UNTIL_REBOOT}) i'
    RMDir "$EXEDIR"
    ${Log} "Moved its own file out to $2 (deleted at the next restart); removed $EXEDIR if empty."
    Return
  ${EndIf}
  Call un.IsTempFolderShared
  ${If} $0 = 1
    ${Log} "The temporary folder $TEMP is shared with other users: no copy of the uninstaller runs from it."
  ${Else}
    GetTempFileName $2
    StrCpy $4 "Exec"
    Call un.StartCleanUpCopy
    ${If} $0 = 1
      ${Log} "A copy in the temporary folder removes $EXEPATH and $EXEDIR once this run has ended."
      Return
    ${EndIf}
    Delete "$2"
    ${Log} "Could not start a copy in the temporary folder."
  ${EndIf}
  CreateDirectory "$INSTDIR\${RUN_DIR}"
  StrCpy $2 "$INSTDIR\${RUN_DIR}\${TRASH_PREFIX}$1-$3.exe"
  StrCpy $4 "ExecInstallFolder"
  Call un.StartCleanUpCopy
  SetRebootFlag true
  ${If} $0 = 1
    ${Log} "A copy at $2 removes $EXEPATH once this run has ended; the copy and the folders are deleted at the next restart."
  ${Else}
    Delete "$2"
    ${Log} "Could not start a copy at $2: $EXEPATH stays, with $INSTDIR; delete them by hand."
  ${EndIf}
FunctionEnd

; Copies this program to $2 and starts the copy to clean up after this
; process ($1, its id). Sets $0 to 1 when the copy runs. $4 names the place
; for the test-only refusal: TAVOLINIX_TEST_REFUSE_TEMP_PROGRAMS refuses a
; start from the temporary folder ("Exec"), as a policy can.
Function un.StartCleanUpCopy
  StrCpy $0 0
  ClearErrors
  CopyFiles /SILENT "$EXEPATH" "$2"
  ${If} ${Errors}
    Return
  ${EndIf}
  !ifdef TAVOLINIX_TEST_REFUSE_TEMP_PROGRAMS
    ${If} $4 == "Exec"
      Return
    ${EndIf}
  !endif
  Exec '"$2" /S ${CLEANUP_SWITCH}$1 _?=$EXEDIR'
  ${IfNot} ${Errors}
    StrCpy $0 1
  ${EndIf}
FunctionEnd

; Sets $0 to 1 when this run's temporary folder is the system's, shared by
; every account (SYSTEM's %TEMP%). Test-only builds:
; TAVOLINIX_TEST_SHARED_TEMP makes it so.
Function un.IsTempFolderShared
  StrCpy $0 0
  ; NSIS compares strings without regard to case, as Windows paths are.
  ${If} $TEMP == "$WINDIR\Temp"
  ${OrIf} $TEMP == "$WINDIR\Temp\"
    StrCpy $0 1
  ${EndIf}
  !ifdef TAVOLINIX_TEST_SHARED_TEMP
    StrCpy $0 1
  !endif
FunctionEnd

; The copy's whole work (see un.RemoveOwnFile): once process $0 has ended,
; deletes the program file it ran from in $INSTDIR (the uninstaller, or the
; recovery program in the run's folder) and then the folder when empty.
Function un.CleanUpAfter
  ; SYNCHRONIZE: enough to wait for the process to end. A process that
  ; cannot be opened has ended already.
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r0) p.r1'
  ${If} $1 P<> 0
    System::Call 'kernel32::WaitForSingleObject(p r1, i ${OUTLIVE_WAIT_MS}) i'
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  ${ForEach} $2 1 2 + 1
    ${If} $2 = 1
      StrCpy $3 "$INSTDIR\${UNINSTALLER}"
    ${Else}
      StrCpy $3 "$INSTDIR\${RECOVERY_EXE_NAME}"
    ${EndIf}
    ${If} ${FileExists} $3
      System::Call '${SETUP_GUARD}::DeleteOrTrash(w r3, w "$INSTDIR", w .r4, i ${NSIS_MAX_STRLEN}) i.r5 ?u'
      ${If} $5 = 0
        ${Log} "Removed $3."
      ${ElseIf} $5 = 1
        ${Log} "Could not delete $3: renamed to $4, it is deleted at the next restart."
      ${Else}
        ${Log} "Could not delete $3: it stays; delete it by hand."
      ${EndIf}
    ${EndIf}
  ${Next}
  RMDir "$INSTDIR"
  ; Its own name is one no later run reuses: in the temporary folder from
  ; GetTempFileName, in the run's folder with this run's id and time.
  Delete /REBOOTOK "$EXEPATH"
  ${If} $EXEDIR != $TEMP
    ; The folders it kept, deleted at the restart only when empty by then.
    System::Call 'kernel32::MoveFileExW(w "$EXEDIR", p 0, i ${MOVEFILE_DELAY_UNTIL_REBOOT}) i'
    System::Call 'kernel32::MoveFileExW(w "$INSTDIR", p 0, i ${MOVEFILE_DELAY_UNTIL_REBOOT}) i'
  ${EndIf}
FunctionEnd
