; The installer's and the uninstaller's own log, appended to by every run:
; Debian's makensis is built without NSIS's install log, and an unattended
; run shows no page. One UTF-16LE line a step, each with a UTC time and the
; process id, so that the runs of a night can be told apart.
;
; The log lives in %ProgramData%, where a standard user may have made the
; folders first and turned them into links: every run checks both folders
; and the file before it writes (setup_guard.dll, carried in the plug-in
; folder), and writes nothing where a check cannot be passed.

; With SetShellVarContext all, $APPDATA is %ProgramData%.
!define DATA_FOLDER "$APPDATA\Tavolinix"
!define LOG_FOLDER "${DATA_FOLDER}\logs"
!define LOG_NAME "install.log"
!define LOG_FILE "${LOG_FOLDER}\${LOG_NAME}"
; NOTE: every call into it ends with "?u", which unloads it again: a DLL
; that System::Call left loaded could not be deleted with the plug-in folder
; when the run ends, and NSIS would register it for deletion at the restart.
!define SETUP_GUARD "$PLUGINSDIR\setup_guard.dll"

; The checked log folder of this run (a fresh one when the usual name stays
; taken), or "" while there is none: then nothing is logged.
Var LogFolder

; Appends TEXT to the log and shows it on the progress page.
!macro LOG TEXT
  Push `${TEXT}`
  !ifdef __UNINSTALL__
    Call un.AppendToLog
  !else
    Call AppendToLog
  !endif
!macroend
!define Log `!insertmacro LOG`

!macro DEFINE_LOG_FUNCTIONS UN

; Unpacks setup_guard.dll and checks the folders of the log; first of every run.
Function ${UN}StartLog
  InitPluginsDir
  File "/oname=${SETUP_GUARD}" "${SETUP_GUARD_DLL}"
  StrCpy $LogFolder ""
  StrCpy $2 ""
  StrCpy $3 ""
  System::Call '${SETUP_GUARD}::SecureDataFolder(w "${DATA_FOLDER}", w .r1, w .r2, i ${NSIS_MAX_STRLEN}) i.r0 ?u'
  ${If} $0 = 1
    System::Call '${SETUP_GUARD}::SecureDataFolder(w "$1\logs", w .r1, w .r3, i ${NSIS_MAX_STRLEN}) i.r0 ?u'
  ${EndIf}
  ${If} $0 = 1
    StrCpy $LogFolder $1
  ${EndIf}
  ${If} $2 != ""
    ${Log} "Checked the folders of the log: $2"
  ${EndIf}
  ${If} $3 != ""
    ${Log} "Checked the folders of the log: $3"
  ${EndIf}
FunctionEnd

; Appends the text on the stack as one line. A log that cannot be written
; is left out: the install goes on without it. Keeps every register.
Function ${UN}AppendToLog
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  DetailPrint "$0"
  ; SYSTEMTIME: eight WORDs.
  System::Call '*(&i2, &i2, &i2, &i2, &i2, &i2, &i2, &i2) p.r1'
  System::Call 'kernel32::GetSystemTime(p r1)'
  System::Call '*$1(&i2 .r2, &i2 .r3, &i2, &i2 .r4, &i2 .r5, &i2 .r6, &i2 .r7)'
  System::Free $1
  IntFmt $3 "%02u" $3
  IntFmt $4 "%02u" $4
  IntFmt $5 "%02u" $5
  IntFmt $6 "%02u" $6
  IntFmt $7 "%02u" $7
  StrCpy $2 "$2-$3-$4T$5:$6:$7Z"
  System::Call 'kernel32::GetCurrentProcessId() i.r3'
  !if "${UN}" == "un."
    StrCpy $6 "$2 [$3] uninstaller: $0$\r$\n"
  !else
    StrCpy $6 "$2 [$3] installer: $0$\r$\n"
  !endif
  ${If} $LogFolder != ""
    ; The line goes as a register, never inside the call's text, where a
    ; quote in it would end the argument.
    System::Call '${SETUP_GUARD}::AppendLogLine(w "$LogFolder", w "${LOG_NAME}", w r6, w .r4, i ${NSIS_MAX_STRLEN}) i.r5 ?u'
    ${If} $4 != ""
      StrCpy $6 "$2 [$3] setup_guard: $4$\r$\n"
      System::Call '${SETUP_GUARD}::AppendLogLine(w "$LogFolder", w "${LOG_NAME}", w r6, w .r4, i ${NSIS_MAX_STRLEN}) i.r5 ?u'
    ${EndIf}
  ${EndIf}
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

!macroend
