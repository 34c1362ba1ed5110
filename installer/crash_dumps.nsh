; Local crash dumps from Windows Error Reporting for Tavolinix.exe: the
; crashes no handler inside the process sees (heap corruption found by the
; system, stack-buffer checks, __fastfail, an engine built with another
; runtime aborting) go straight to WER, which writes them here.

!define WER_DUMPS_KEY "Software\Microsoft\Windows\Windows Error Reporting\LocalDumps\${APP_EXE}"
; NOTE: the literal variable, expanded by WER for the user whose app crashed;
; NSIS's $LOCALAPPDATA would name the installing account's folder.
!define WER_DUMP_FOLDER "%LOCALAPPDATA%\Tavolinix\crashes\wer"
!define WER_DUMP_COUNT 5
; 1: a mini dump.
!define WER_DUMP_TYPE 1

; Diagnostics only: a key that cannot be written is logged, not a failed
; upgrade (the files are already committed).
Function RegisterCrashDumps
  ClearErrors
  WriteRegExpandStr HKLM "${WER_DUMPS_KEY}" "DumpFolder" "${WER_DUMP_FOLDER}"
  WriteRegDWORD HKLM "${WER_DUMPS_KEY}" "DumpCount" ${WER_DUMP_COUNT}
  WriteRegDWORD HKLM "${WER_DUMPS_KEY}" "DumpType" ${WER_DUMP_TYPE}
  ${If} ${Errors}
    ${Log} "Could not register the local crash dumps (HKLM\${WER_DUMPS_KEY})."
  ${EndIf}
FunctionEnd

Function un.RemoveCrashDumps
  DeleteRegKey HKLM "${WER_DUMPS_KEY}"
FunctionEnd
