; A running Tavolinix is never overwritten or removed under its feet: it is
; asked to close as a user would, and every file about to be replaced or
; removed must then open for exclusive write.
;
; Only a Tavolinix on the installer's own desktop can be asked: a deployment
; agent runs installers as SYSTEM in session 0, and the Restart Manager does
; not close applications of another session for a SYSTEM caller. Such an
; app is named in the log with its session, and the install fails with exit
; 4 after its retries: unattended upgrades need the app closed first.

; How long a closing Tavolinix may take to end.
!define CLOSE_WAIT_MS 10000
; A silent run checks a held file again this many times, this far apart,
; before it fails: brief openers (Explorer reading the icon, an indexer, a
; backup agent) let go within seconds.
!define HELD_RETRIES 3
!define HELD_RETRY_WAIT_MS 3000
; RM_PROCESS_INFO: process id and start time (12 bytes), application name
; (256 WCHARs), service name (64 WCHARs), type, status, session, restartable.
!define RM_PROCESS_INFO_SIZE 668
!define RM_HOLDERS_MAX 8
!define /math RM_HOLDERS_BYTES ${RM_PROCESS_INFO_SIZE} * ${RM_HOLDERS_MAX}

; The silent retries this run has used.
Var HeldRetries
; 1 once this run has closed a running Tavolinix.
Var ClosedApp
; The holders of the last held file that run in another session, for the
; final message.
Var OtherSessionHolders

!macro DEFINE_RUNNING_APP_FUNCTIONS UN

; Posts WM_CLOSE to the window $0 and waits, bounded, for its process to
; end. Uses $1-$2.
Function ${UN}CloseWindowAndWait
  System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
  ; SYNCHRONIZE: enough to wait for the process to end.
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p.r2'
  System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0) i'
  ${If} $2 P<> 0
    System::Call 'kernel32::WaitForSingleObject(p r2, i ${CLOSE_WAIT_MS}) i'
    System::Call 'kernel32::CloseHandle(p r2)'
  ${EndIf}
FunctionEnd

; Asks the Tavolinix watchdog to start nothing while this installer runs
; (the registered message carries this process's id), so that it does not
; restart the app closed next. Uses $0-$2.
Function ${UN}StandDownWatchdog
  FindWindow $0 "TAVOLINIX_WATCHDOG" ""
  ${If} $0 = 0
    Return
  ${EndIf}
  ${Log} "Asking Tavolinix Watchdog.exe to stand down."
  System::Call 'user32::RegisterWindowMessageW(w "Tavolinix.Watchdog.StandDown") i.r1'
  System::Call 'kernel32::GetCurrentProcessId() i.r2'
  System::Call 'user32::PostMessageW(p r0, i r1, p r2, p 0) i'
FunctionEnd

; Finds the running window (as a second launch of the app does) and closes
; it, then the watchdog's "Needs Attention" window and the watchdog itself,
; each bounded. Uses $0-$2.
Function ${UN}CloseRunningApp
  Call ${UN}StandDownWatchdog
  FindWindow $0 "FLUTTER_RUNNER_WIN32_WINDOW" "Tavolinix"
  ${If} $0 <> 0
    ${Log} "Closing the running Tavolinix."
    StrCpy $ClosedApp 1
    Call ${UN}CloseWindowAndWait
  ${EndIf}
  FindWindow $0 "TAVOLINIX_NEEDS_ATTENTION" ""
  ${If} $0 <> 0
    ${Log} "Closing the Tavolinix Needs Attention window."
    Call ${UN}CloseWindowAndWait
  ${EndIf}
  FindWindow $0 "TAVOLINIX_WATCHDOG" ""
  ${If} $0 <> 0
    ${Log} "Closing Tavolinix Watchdog.exe."
    Call ${UN}CloseWindowAndWait
  ${EndIf}
FunctionEnd

; Callback of ForEachListedFile: remembers the first held file in $R4.
Function ${UN}NoteHeldListedFile
  ${If} $R4 == ""
    Call ${UN}IsListedFileHeld
    ${If} $0 = 1
      StrCpy $R4 $R9
    ${EndIf}
  ${EndIf}
FunctionEnd

; Logs the processes that hold $INSTDIR\$R4 as the Restart Manager names
; them, each with its session, and collects those of other sessions in
; $OtherSessionHolders. Uses $0-$9.
Function ${UN}LogHoldersOfHeldFile
  StrCpy $OtherSessionHolders ""
  System::Call 'rstrtmgr::RmStartSession(*i .r1, i 0, w .r2) i.r0'
  ${If} $0 <> 0
    ${Log} "The Restart Manager cannot name what holds the file (error $0)."
    Return
  ${EndIf}
  ; RmRegisterResources takes an array of string pointers: here one.
  System::Call '*(&w${NSIS_MAX_STRLEN} "$INSTDIR\$R4") p.r3'
  System::Call '*(p r3) p.r4'
  System::Call 'rstrtmgr::RmRegisterResources(i r1, i 1, p r4, i 0, p 0, i 0, p 0) i.r0'
  System::Call 'kernel32::GetCurrentProcessId() i.r5'
  System::Call 'kernel32::ProcessIdToSessionId(i r5, *i .r5) i'
  System::Alloc ${RM_HOLDERS_BYTES}
  Pop $6
  StrCpy $7 ${RM_HOLDERS_MAX}
  ${If} $0 = 0
    System::Call 'rstrtmgr::RmGetList(i r1, *i .r8, *i r7 r7, p r6, *i .r9) i.r0'
  ${EndIf}
  ${If} $0 <> 0
    ${Log} "The Restart Manager cannot name what holds the file (error $0)."
  ${ElseIf} $7 = 0
    ${Log} "The Restart Manager names no process that holds it."
  ${EndIf}
  ${If} $0 = 0
    IntOp $7 $7 - 1
    ${ForEach} $8 0 $7 + 1
      IntOp $9 $8 * ${RM_PROCESS_INFO_SIZE}
      IntPtrOp $9 $6 + $9
      System::Call '*$9(i .r0, i, i, &w256 .r2, &w64, i, i, i .r9)'
      ${If} $9 = $5
        ${Log} "Held by $2 (process $0) in this session."
      ${Else}
        ${Log} "Held by $2 (process $0) in session $9, which this installer cannot ask to close."
        StrCpy $OtherSessionHolders "$OtherSessionHolders $2 (process $0, session $9)"
      ${EndIf}
    ${Next}
  ${EndIf}
  System::Free $6
  System::Free $4
  System::Free $3
  System::Call 'rstrtmgr::RmEndSession(i r1) i'
FunctionEnd

!macroend

; Shared by the installer's and the uninstaller's checks: $R4 names a held
; file, or is empty. Interactively the user may close what holds it and
; retry; a silent run retries a few times by itself; then (and on Cancel) the
; step ends here, the earlier install unchanged.
!macro FAIL_OR_RETRY_IF_HELD UN RETRY_LABEL
  ${If} $R4 != ""
    ${Log} "In use: $INSTDIR\$R4"
    Call ${UN}LogHoldersOfHeldFile
    ${If} ${Silent}
      ${If} $HeldRetries < ${HELD_RETRIES}
        IntOp $HeldRetries $HeldRetries + 1
        ${Log} "Retry $HeldRetries of ${HELD_RETRIES} in ${HELD_RETRY_WAIT_MS} ms."
        Sleep ${HELD_RETRY_WAIT_MS}
        Goto ${RETRY_LABEL}
      ${EndIf}
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$INSTDIR\$R4 is in use. Close Tavolinix (and any program using its files), then click Retry." IDRETRY ${RETRY_LABEL}
    ${EndIf}
    ${If} $OtherSessionHolders != ""
      !insertmacro FAIL ${EXIT_FILES_IN_USE} "$INSTDIR\$R4 is in use by$OtherSessionHolders: close Tavolinix there first; nothing was changed."
    ${EndIf}
    !insertmacro FAIL ${EXIT_FILES_IN_USE} "Files of Tavolinix are in use; nothing was changed."
  ${EndIf}
!macroend
