; A running Tavolinix is never overwritten or removed under its feet: it is
; asked to close as a user would, and every file about to be replaced or
; removed must then open for exclusive write.

; How long a closing Tavolinix may take to end.
!define CLOSE_WAIT_MS 10000

!macro DEFINE_RUNNING_APP_FUNCTIONS UN

; Finds the running window (as a second launch of the app does), posts it
; WM_CLOSE and waits, bounded, for its process to end. Uses $0-$2.
Function ${UN}CloseRunningApp
  FindWindow $0 "FLUTTER_RUNNER_WIN32_WINDOW" "Tavolinix"
  ${If} $0 = 0
    Return
  ${EndIf}
  DetailPrint "Closing the running Tavolinix..."
  System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1) i'
  ; SYNCHRONIZE: enough to wait for the process to end.
  System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p.r2'
  System::Call 'user32::PostMessageW(p r0, i ${WM_CLOSE}, p 0, p 0) i'
  ${If} $2 P<> 0
    System::Call 'kernel32::WaitForSingleObject(p r2, i ${CLOSE_WAIT_MS}) i'
    System::Call 'kernel32::CloseHandle(p r2)'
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

!macroend

; Shared by the installer's and the uninstaller's check: $R4 names the first
; held file, or is empty. Interactively the user may close what holds it and
; retry; silently (and on Cancel) the step ends here, before anything changed.
!macro FAIL_OR_RETRY_IF_HELD RETRY_LABEL
  ${If} $R4 != ""
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$INSTDIR\$R4 is in use. Close Tavolinix (and any program using its files), then click Retry." /SD IDCANCEL IDRETRY ${RETRY_LABEL}
    DetailPrint "In use: $INSTDIR\$R4"
    SetErrorLevel ${EXIT_FILES_IN_USE}
    Abort "Files of Tavolinix are in use; nothing was changed."
  ${EndIf}
!macroend
