; The installer's and the uninstaller's own log, appended to by every run:
; Debian's makensis is built without NSIS's install log, and an unattended
; run shows no page. One UTF-16LE line a step, each with a UTC time and the
; process id, so that the runs of a night can be told apart.

!define LOG_FOLDER "$APPDATA\Tavolinix\logs"
!define LOG_FILE "${LOG_FOLDER}\install.log"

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
  CreateDirectory "${LOG_FOLDER}"
  ClearErrors
  FileOpen $1 "${LOG_FILE}" a
  ${IfNot} ${Errors}
    FileSeek $1 0 END $4
    ${If} $4 = 0
      FileWriteWord $1 0xFEFF
    ${EndIf}
    !if "${UN}" == "un."
      FileWriteUTF16LE $1 "$2 [$3] uninstaller: $0$\r$\n"
    !else
      FileWriteUTF16LE $1 "$2 [$3] installer: $0$\r$\n"
    !endif
    FileClose $1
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
